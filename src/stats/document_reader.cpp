#include "stats/document_reader.h"

#include "formats/docx_text.h"
#include "formats/pdf_text.h"
#include "formats/text_decoding.h"
#include "stats/tokens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size checked before may have grown since: read one byte past the
    // limit at most.
    const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {};
    if (bytes.size() > kMaxDocumentBytes)
        return {QString(), too_large(path)};
    file.close();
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
    case Kind::Pdf:
        return {pdf_text::read_text(path).value_or(QString()), QString()};
    case Kind::None:
        break;
    }
    return {};
}

QString read_file(const QString &path)
{
    return read_document(path).text;
}

namespace {

// Bytes that the detector can only call ASCII: no byte above 0x7F, and
// neither the escape byte nor "~{" that would make it try the 7-bit
// ISO-2022 and HZ encodings.
bool plain_ascii(const QByteArray &bytes)
{
    char previous = 0;
    for (const char c : bytes) {
        if ((c & 0x80) || c == '\x1B' || (c == '{' && previous == '~'))
            return false;
        previous = c;
    }
    return true;
}

} // namespace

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
    // The size checked above may have grown since: read one byte past the
    // limit at most.
    const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxDocumentBytes)
        return false;
    file.close();

    // A NUL byte may be UTF-16 text of ASCII characters: that is for
    // read_file to judge.
    if (bytes.contains('\0'))
        return false;
    bool invalid = false;
    if (text_decoding::valid_utf8_prefix(bytes.constData(), bytes.size(), &invalid) !=
            bytes.size() ||
        invalid)
        return false;
    if (!plain_ascii(bytes)) {
        // The detector sees the whole file in one piece, as read_file's
        // does: its verdict depends on how the bytes are cut.
        const QByteArray charset = text_decoding::detect_charset(bytes);
        if (charset != "UTF-8" && charset != "ASCII")
            return false;
    }

    // read_file's text has no byte-order mark.
    const int skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    tokenizer.feed_utf8(bytes.constData() + skip, bytes.size() - skip, stop);
    return true;
}
