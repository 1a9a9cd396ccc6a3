#include "stats/document_reader.h"

#include "formats/docx_text.h"
#include "formats/pdf_text.h"
#include "formats/text_decoding.h"
#include "stats/tokens.h"

#include <QFile>

namespace {

QString read_text_document(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString();
    file.close();
    return text_decoding::decode_detected(bytes).value_or(QString());
}

QString read_word_document(const QString &path)
{
    const std::optional<QStringList> paragraphs = docx_text::read_paragraphs(path);
    if (!paragraphs)
        return QString();
    // A space before every paragraph keeps words of neighbouring paragraphs,
    // and of a document read before this one, apart.
    QString text;
    for (const QString &paragraph : *paragraphs)
        text += QLatin1Char(' ') + paragraph;
    return text;
}

} // namespace

QString read_file(const QString &path)
{
    // Markers anywhere in the path, case-sensitive, tested in this order.
    if (path.contains(QLatin1String(".txt")))
        return read_text_document(path);
    if (path.contains(QLatin1String(".docx")))
        return read_word_document(path);
    if (path.contains(QLatin1String(".pdf")))
        return pdf_text::read_text(path).value_or(QString());
    return QString();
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

bool feed_utf8_text_document(const QString &path, Tokenizer &tokenizer)
{
    if (!path.contains(QLatin1String(".txt")))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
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
    tokenizer.feed_utf8(bytes.constData() + skip, bytes.size() - skip);
    return true;
}
