#include "formats/docx_text.h"

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>
#include <memory>
#include <vector>
#include <zip.h>

namespace docx_text {

namespace {

const QLatin1String word_ns("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QLatin1String word_strict_ns("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QLatin1String compat_ns("http://schemas.openxmlformats.org/markup-compatibility/2006");

struct ZipDiscard
{
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// One archive entry as a sequential device, so that the XML is parsed as it
// is inflated and a part larger than the limit is cut off, whatever size the
// archive claims for it.
class ZipEntryDevice final : public QIODevice
{
public:
    ZipEntryDevice(zip_file_t *file, qint64 max_size) : m_file(file), m_max_size(max_size)
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *data, qint64 max_size) override
    {
        if (m_failed || m_finished)
            return -1;
        // QIODevice asks for 0 bytes when its buffer is exactly full; that is
        // no end of the entry.
        if (max_size <= 0)
            return 0;
        const zip_int64_t n = zip_fread(m_file.get(), data, zip_uint64_t(max_size));
        if (n < 0) {
            m_failed = true;
            return -1;
        }
        if (n == 0) {
            m_finished = true;
            return -1;
        }
        m_total += n;
        if (m_total > m_max_size) {
            m_failed = true;
            return -1;
        }
        return n;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<zip_file_t, ZipFileClose> m_file;
    qint64 m_max_size;
    qint64 m_total = 0;
    bool m_failed = false;
    bool m_finished = false;
};

bool is_word(const QXmlStreamReader &xml, const char *name)
{
    const QStringRef ns = xml.namespaceUri();
    return xml.name() == QLatin1String(name) && (ns == word_ns || ns == word_strict_ns);
}

bool is_compat(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name) && xml.namespaceUri() == compat_ns;
}

// Opens a named entry; nullptr when it is missing or says it is too large.
zip_file_t *open_entry(zip_t *zip, const QByteArray &name, qint64 max_size)
{
    const zip_int64_t index = zip_name_locate(zip, name.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0)
        return nullptr;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(max_size))
        return nullptr;
    return zip_fopen_index(zip, zip_uint64_t(index), 0);
}

// The main document part named by the package relationships, or the usual
// name when they do not name one.
QByteArray main_part_name(zip_t *zip)
{
    const QByteArray fallback("word/document.xml");
    zip_file_t *file = open_entry(zip, "_rels/.rels", 4 * 1024 * 1024);
    if (!file)
        return fallback;
    ZipEntryDevice device(file, 4 * 1024 * 1024);
    QXmlStreamReader xml(&device);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        if (!attrs.value(QLatin1String("Type")).endsWith(QLatin1String("/officeDocument")) ||
            attrs.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        QString target = attrs.value(QLatin1String("Target")).toString();
        while (target.startsWith(QLatin1Char('/')))
            target.remove(0, 1);
        if (!target.isEmpty())
            return target.toUtf8();
        break;
    }
    return fallback;
}

// What an open element means for the text being gathered.
enum class Node {
    Document,
    Body,
    BlockWrapper, // content control or custom XML around body paragraphs
    Paragraph,
    Inline, // runs, hyperlinks, inserted text and other transparent wrappers
    Text,   // w:t
    Skip,   // a subtree whose text is not body text
};

std::optional<QStringList> parse_document(QIODevice *device)
{
    QXmlStreamReader xml(device);
    std::vector<Node> open;
    QStringList paragraphs;
    QString current;
    bool saw_body = false;

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            Node node = Node::Skip;
            const Node parent = open.empty() ? Node::Skip : open.back();
            if (open.empty()) {
                if (!is_word(xml, "document"))
                    return std::nullopt;
                node = Node::Document;
            } else if (parent == Node::Document) {
                if (is_word(xml, "body")) {
                    node = Node::Body;
                    saw_body = true;
                }
            } else if (parent == Node::Body || parent == Node::BlockWrapper) {
                if (is_word(xml, "p")) {
                    node = Node::Paragraph;
                    current.clear();
                } else if (is_word(xml, "sdt") || is_word(xml, "sdtContent") ||
                           is_word(xml, "customXml")) {
                    node = Node::BlockWrapper;
                }
                // Tables, section properties and the rest are skipped.
            } else if (parent == Node::Paragraph || parent == Node::Inline) {
                if (is_word(xml, "t")) {
                    node = Node::Text;
                } else if (is_word(xml, "tab") || is_word(xml, "ptab")) {
                    current += QLatin1Char('\t');
                } else if (is_word(xml, "br") || is_word(xml, "cr")) {
                    current += QLatin1Char('\n');
                } else if (is_word(xml, "noBreakHyphen")) {
                    current += QLatin1Char('-');
                } else if (is_word(xml, "pPr") || is_word(xml, "rPr") || is_word(xml, "sdtPr") ||
                           is_word(xml, "del") || is_word(xml, "moveFrom") ||
                           is_word(xml, "txbxContent") || is_compat(xml, "Fallback")) {
                    // Properties (tab stops are w:tab too), deleted text, and
                    // text boxes, whose paragraphs are not body paragraphs.
                } else {
                    node = Node::Inline;
                }
            }
            open.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.empty())
                return std::nullopt;
            if (open.back() == Node::Paragraph)
                paragraphs.append(current);
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && open.back() == Node::Text)
                current += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError() || !saw_body)
        return std::nullopt;
    return paragraphs;
}

std::optional<QStringList> read_from_zip(zip_t *zip, qint64 max_part_size)
{
    zip_file_t *file = open_entry(zip, main_part_name(zip), max_part_size);
    if (!file)
        return std::nullopt;
    ZipEntryDevice device(file, max_part_size);
    std::optional<QStringList> paragraphs = parse_document(&device);
    if (device.failed())
        return std::nullopt;
    return paragraphs;
}

} // namespace

std::optional<QStringList> read_paragraphs(const QString &path, qint64 max_part_size)
{
#ifdef Q_OS_WIN
    // libzip takes UTF-8 file names on Windows.
    const QByteArray native = path.toUtf8();
#else
    const QByteArray native = QFile::encodeName(path);
#endif
    int error = 0;
    ZipPtr zip(zip_open(native.constData(), ZIP_RDONLY, &error));
    if (!zip)
        return std::nullopt;
    return read_from_zip(zip.get(), max_part_size);
}

std::optional<QStringList> read_paragraphs_from_data(const QByteArray &data, qint64 max_part_size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    ZipPtr zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(source);
        return std::nullopt;
    }
    return read_from_zip(zip.get(), max_part_size);
}

} // namespace docx_text
