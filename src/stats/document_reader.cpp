#include "stats/document_reader.h"

#include "formats/docx_text.h"
#include "formats/pdf_text.h"
#include "formats/text_decoding.h"
#include "stats/tokens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

enum class Kind { None, Text, Word, Pdf };

Kind kind_of(const QString &path)
{
    // Markers anywhere in the path, case-sensitive, tested in this order.
    if (path.contains(QLatin1String(".txt")))
        return Kind::Text;
    if (path.contains(QLatin1String(".docx")))
        return Kind::Word;
    if (path.contains(QLatin1String(".pdf")))
        return Kind::Pdf;
    return Kind::None;
}

QString too_large(const QString &path)
{
    return QStringLiteral("文档“%1”超过 %2 MB，超出本程序能处理的大小，未读取。")
        .arg(QDir::toNativeSeparators(path))
        .arg(kMaxDocumentBytes / (1024 * 1024));
}

DocumentText read_text_document(const QString &path)
{
    // Read, not mapped: a mapped file that another program truncates
    // meanwhile would end the process. At most kMaxDocumentBytes + 1 bytes,
    // so that a file that grew past the limit since its size was checked
    // is still found too large.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {};
    if (bytes.size() > kMaxDocumentBytes)
        return {QString(), too_large(path)};
    return {text_decoding::decode_detected(bytes).value_or(QString()), QString()};
}

DocumentText read_word_document(const QString &path)
{
    bool too_large = false;
    const std::optional<QStringList> paragraphs =
        docx_text::read_paragraphs(path, docx_text::default_max_part_size, &too_large);
    if (too_large)
        return {QString(), QStringLiteral("文档“%1”的正文超过 %2 MB，超出本程序能处理的大小，未读取。")
                               .arg(QDir::toNativeSeparators(path))
                               .arg(docx_text::default_max_part_size / (1024 * 1024))};
    if (!paragraphs)
        return {};
    // A space before every paragraph keeps words of neighbouring paragraphs,
    // and of a document read before this one, apart.
    QString text;
    for (const QString &paragraph : *paragraphs)
        text += QLatin1Char(' ') + paragraph;
    return {text, QString()};
}

} // namespace

DocumentText read_document(const QString &path)
{
    const Kind kind = kind_of(path);
    if (kind == Kind::None)
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Opening a FIFO blocks until a writer comes, and a device such as
    // /dev/zero never ends: only regular files (or links to them) are read.
    if (!info.isFile())
        return {QString(), QStringLiteral("“%1”不是普通文件，未读取。")
                               .arg(QDir::toNativeSeparators(path))};
    // The main part of a .docx is limited as it is inflated; its archive
    // may be large for its pictures.
    if (kind != Kind::Word && info.size() > kMaxDocumentBytes)
        return {QString(), too_large(path)};

    switch (kind) {
    case Kind::Text:
        return read_text_document(path);
    case Kind::Word:
        return read_word_document(path);
    case Kind::Pdf: {
        // Without the PDF module the document would read as empty: say why.
        QString reason;
        if (!pdf_text::load_module(&reason))
            return {QString(), QStringLiteral("PDF 文档“%1”未读取：%2")
                                   .arg(QDir::toNativeSeparators(path), reason)};
        return {pdf_text::read_text(path).value_or(QString()), QString()};
    }
    case Kind::None:
        break;
    }
    return {};
}

QString read_file(const QString &path)
{
    return read_document(path).text;
}

bool feed_utf8_text_document(const QString &path, Tokenizer &tokenizer, const StopFn &stop)
{
    if (kind_of(path) != Kind::Text)
        return false;
    // What read_document refuses is not read here either: it goes back to
    // read_document, which says why.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxDocumentBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    // Read twice in slices into one buffer: once to judge the bytes, once
    // to cut them into tokens. A file that changes in between may give
    // wrong tokens, never worse: feed_utf8 takes any bytes.
    QByteArray buffer(static_cast<int>(Tokenizer::kSliceBytes), Qt::Uninitialized);
    const auto read_slice = [&file, &buffer]() -> qint64 {
        return file.read(buffer.data(), buffer.size());
    };
    text_decoding::Utf8Scanner scanner;
    qint64 total = 0;
    bool bom = false;
    for (;;) {
        const qint64 n = read_slice();
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (total == 0 && n >= 3)
            bom = std::memcmp(buffer.constData(), "\xEF\xBB\xBF", 3) == 0;
        total += n;
        // Grown past the limit since its size was checked.
        if (total > kMaxDocumentBytes)
            return false;
        scanner.add(buffer.constData(), n);
        // A NUL byte may be UTF-16 text of ASCII characters: that, and
        // bytes that are not UTF-8, are for read_file to judge.
        if (scanner.done())
            return false;
        if (stop_requested(stop))
            return true; // nothing fed; the caller drops the tokens
    }
    const text_decoding::Utf8Scan scan = scanner.finish();
    if (scan.has_nul || !scan.valid)
        return false;

    if (text_decoding::needs_detector(scan, total)) {
        // The detector sees the whole (short, or plain 7-bit) file in one
        // piece, as read_file's does: its verdict depends on how the bytes
        // are cut.
        if (!file.seek(0))
            return false;
        const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
        if (file.error() != QFileDevice::NoError || bytes.size() > kMaxDocumentBytes)
            return false;
        const QByteArray charset = text_decoding::decide_charset(scan, bytes);
        if (charset != "UTF-8" && charset != "ASCII")
            return false;
        // read_file's text has no byte-order mark.
        const int skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        tokenizer.feed_utf8(bytes.constData() + skip, bytes.size() - skip, stop);
        return true;
    }

    if (!file.seek(0))
        return false;
    qint64 skip = bom ? 3 : 0; // read_file's text has no byte-order mark
    for (;;) {
        if (stop_requested(stop))
            return true;
        const qint64 n = read_slice();
        if (n <= 0)
            break; // a read error now leaves the tokens of what was read
        const qint64 from = std::min(skip, n);
        skip -= from;
        tokenizer.feed_utf8(buffer.constData() + from, n - from);
    }
    return true;
}
