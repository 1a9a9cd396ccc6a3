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

TextReadHook &text_read_hook()
{
    static TextReadHook hook;
    return hook;
}

// Asks the hook before a read; a non-empty reason fails the read.
QString hooked_failure(TextReading reading, const QFile &file)
{
    const TextReadHook &hook = text_read_hook();
    return hook ? hook(file.fileName(), reading, file.pos()) : QString();
}

// Fills `data` as far as the file goes; -1, with the reason, when a read
// fails.
qint64 read_slice(QFile &file, char *data, qint64 size, TextReading reading, QString *reason)
{
    *reason = hooked_failure(reading, file);
    if (!reason->isEmpty())
        return -1;
    const qint64 n = file.read(data, size);
    if (n < 0)
        *reason = file.errorString();
    return n;
}

QString read_failed(const QString &path, const QString &reason)
{
    return QStringLiteral("读取文档“%1”时出错（%2），未读取。")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString changed_while_read(const QString &path)
{
    return read_failed(path, QStringLiteral("文档在读取过程中被改动"));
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
    QString reason = hooked_failure(TextReading::Whole, file);
    const QByteArray bytes = reason.isEmpty() ? file.read(kMaxDocumentBytes + 1) : QByteArray();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    // Part of the text is no text: the user learns that the count lacks it.
    if (!reason.isEmpty())
        return {QString(), read_failed(path, reason), true};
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

void set_text_read_hook(TextReadHook hook)
{
    text_read_hook() = std::move(hook);
}

FeedResult feed_utf8_text_document(const QString &path, Tokenizer &tokenizer, const StopFn &stop,
                                   QString *failure)
{
    const auto fail = [&](const QString &message) {
        if (failure)
            *failure = message;
        return FeedResult::Failed;
    };
    if (kind_of(path) != Kind::Text)
        return FeedResult::NotTaken;
    // What read_document refuses is not read here either: it goes back to
    // read_document, which says why.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxDocumentBytes)
        return FeedResult::NotTaken;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FeedResult::NotTaken;

    // Read twice in slices into one buffer: once to judge the bytes, once
    // to cut them into tokens. The second reading must find as many bytes
    // as the first: a file cut short or grown in between, or a read that
    // fails, ends the feed as Failed. A file rewritten in place at the same
    // length may give wrong tokens, never worse: feed_utf8 takes any bytes.
    QByteArray buffer(static_cast<int>(Tokenizer::kSliceBytes), Qt::Uninitialized);
    QString reason;
    text_decoding::Utf8Scanner scanner;
    qint64 total = 0;
    bool bom = false;
    for (;;) {
        const qint64 n =
            read_slice(file, buffer.data(), buffer.size(), TextReading::Check, &reason);
        if (n < 0)
            return fail(read_failed(path, reason));
        if (n == 0)
            break;
        if (total == 0 && n >= 3)
            bom = std::memcmp(buffer.constData(), "\xEF\xBB\xBF", 3) == 0;
        total += n;
        // Grown past the limit since its size was checked.
        if (total > kMaxDocumentBytes)
            return FeedResult::NotTaken;
        scanner.add(buffer.constData(), n);
        // A NUL byte may be UTF-16 text of ASCII characters: that, and
        // bytes that are not UTF-8, are for read_file to judge.
        if (scanner.done())
            return FeedResult::NotTaken;
        if (stop_requested(stop))
            return FeedResult::Fed; // nothing fed; the caller drops the tokens
    }
    const text_decoding::Utf8Scan scan = scanner.finish();
    if (scan.has_nul || !scan.valid)
        return FeedResult::NotTaken;
    if (!file.seek(0))
        return fail(read_failed(path, file.errorString()));

    if (text_decoding::needs_detector(scan, total)) {
        // The detector sees the whole (short, or plain 7-bit) file in one
        // piece, as read_file's does: its verdict depends on how the bytes
        // are cut.
        reason = hooked_failure(TextReading::Tokens, file);
        const QByteArray bytes = reason.isEmpty() ? file.read(total + 1) : QByteArray();
        if (reason.isEmpty() && file.error() != QFileDevice::NoError)
            reason = file.errorString();
        if (!reason.isEmpty())
            return fail(read_failed(path, reason));
        if (bytes.size() != total)
            return fail(changed_while_read(path));
        const QByteArray charset = text_decoding::decide_charset(scan, bytes);
        if (charset != "UTF-8" && charset != "ASCII")
            return FeedResult::NotTaken;
        // read_file's text has no byte-order mark.
        const int skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        tokenizer.feed_utf8(bytes.constData() + skip, bytes.size() - skip, stop);
        return FeedResult::Fed;
    }

    qint64 skip = bom ? 3 : 0; // read_file's text has no byte-order mark
    qint64 left = total;
    while (left > 0) {
        if (stop_requested(stop))
            return FeedResult::Fed;
        const qint64 n = read_slice(file, buffer.data(), std::min<qint64>(buffer.size(), left),
                                    TextReading::Tokens, &reason);
        if (n < 0)
            return fail(read_failed(path, reason));
        if (n == 0)
            return fail(changed_while_read(path)); // cut short since the check
        left -= n;
        const qint64 from = std::min(skip, n);
        skip -= from;
        tokenizer.feed_utf8(buffer.constData() + from, n - from);
    }
    // Grown since the check: its end was neither judged nor fed.
    char extra;
    const qint64 more = read_slice(file, &extra, 1, TextReading::Tokens, &reason);
    if (more < 0)
        return fail(read_failed(path, reason));
    if (more > 0)
        return fail(changed_while_read(path));
    return FeedResult::Fed;
}
