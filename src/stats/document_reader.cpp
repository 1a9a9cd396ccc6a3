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

// A file's bytes, mapped into memory where the system allows and read
// otherwise; at most kMaxDocumentBytes + 1 of them, so that a file that grew
// past the limit since its size was checked is still found too large.
class FileBytes
{
public:
    explicit FileBytes(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = std::min(m_file.size(), kMaxDocumentBytes + 1);
        if (size > 0) {
            if (const uchar *mapped = m_file.map(0, size)) {
                m_data = reinterpret_cast<const char *>(mapped);
                m_size = size;
                m_ok = true;
                return;
            }
        }
        m_copy = m_file.read(kMaxDocumentBytes + 1);
        if (m_file.error() != QFileDevice::NoError)
            return;
        m_data = m_copy.constData();
        m_size = m_copy.size();
        m_ok = true;
    }
    bool ok() const { return m_ok; }
    bool too_large() const { return m_size > kMaxDocumentBytes; }
    const char *data() const { return m_data; }
    qint64 size() const { return m_size; }
    // The bytes without a copy; valid while this object lives.
    QByteArray bytes() const { return QByteArray::fromRawData(m_data, static_cast<int>(m_size)); }

private:
    QFile m_file; // owns the mapping
    QByteArray m_copy;
    const char *m_data = nullptr;
    qint64 m_size = 0;
    bool m_ok = false;
};

DocumentText read_text_document(const QString &path)
{
    const FileBytes file(path);
    if (!file.ok())
        return {};
    if (file.too_large())
        return {QString(), too_large(path)};
    return {text_decoding::decode_detected(file.bytes()).value_or(QString()), QString()};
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
    const FileBytes file(path);
    if (!file.ok() || file.too_large())
        return false;

    const text_decoding::Utf8Scan scan = text_decoding::scan_utf8(file.data(), file.size());
    // A NUL byte may be UTF-16 text of ASCII characters: that is for
    // read_file to judge.
    if (scan.has_nul || !scan.valid)
        return false;
    // Bytes that the detector can only call ASCII (no byte above 0x7F, no
    // escape of the 7-bit ISO-2022 and HZ encodings) it is not asked about.
    if (!scan.ascii || scan.escapes) {
        // The detector sees the whole file in one piece, as read_file's
        // does: its verdict depends on how the bytes are cut.
        const QByteArray charset = text_decoding::detect_charset(file.bytes());
        if (charset != "UTF-8" && charset != "ASCII")
            return false;
    }

    // read_file's text has no byte-order mark.
    const int skip = file.size() >= 3 && std::memcmp(file.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    tokenizer.feed_utf8(file.data() + skip, file.size() - skip, stop);
    return true;
}
