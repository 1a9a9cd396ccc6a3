#include "formats/docx_text.h"

#include "formats/zip_entry.h"

#include <QXmlStreamReader>
#include <memory>
#include <vector>

namespace docx_text {

namespace {

// Strict documents use the second namespace and transitional ones the first; is_word accepts
// either. Matching by URI keeps it independent of the prefix a document picks.
const QLatin1String word_ns("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QLatin1String word_strict_ns("http://purl.oclc.org/ooxml/wordprocessingml/main");
const QLatin1String compat_ns("http://schemas.openxmlformats.org/markup-compatibility/2006");

bool is_word(const QXmlStreamReader &xml, const char *name)
{
    const QStringRef ns = xml.namespaceUri();
    return xml.name() == QLatin1String(name) && (ns == word_ns || ns == word_strict_ns);
}

bool is_compat(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name) && xml.namespaceUri() == compat_ns;
}

// The main document part named by the package relationships, or the usual
// name when they do not name one.
QByteArray main_part_name(zip *archive)
{
    const QByteArray fallback("word/document.xml");
    std::unique_ptr<zip_entry::EntryDevice> device;
    if (zip_entry::open(archive, "_rels/.rels", 4 * 1024 * 1024, &device) !=
        zip_entry::OpenResult::Ok)
        return fallback;
    QXmlStreamReader xml(device.get());
    while (!xml.atEnd()) {
        // No relationships part has a DTD: entities would only inflate it.
        if (xml.readNext() == QXmlStreamReader::DTD)
            return fallback;
        if (xml.tokenType() != QXmlStreamReader::StartElement ||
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
        case QXmlStreamReader::DTD:
            // WordprocessingML has none; the entities of one could make a
            // part of a few bytes say gigabytes.
            return std::nullopt;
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

std::optional<QStringList> read_from_zip(zip *archive, qint64 max_part_size, bool *too_large)
{
    if (too_large)
        *too_large = false;
    if (!archive)
        return std::nullopt;
    std::unique_ptr<zip_entry::EntryDevice> device;
    const zip_entry::OpenResult opened =
        zip_entry::open(archive, main_part_name(archive), max_part_size, &device);
    if (opened != zip_entry::OpenResult::Ok) {
        if (too_large && opened == zip_entry::OpenResult::TooLarge)
            *too_large = true;
        return std::nullopt;
    }
    std::optional<QStringList> paragraphs = parse_document(device.get());
    // Checked whatever the parser returned, since a failed read can look like a mere XML error;
    // only the device can tell that the size limit was passed while reading.
    if (device->failed()) {
        if (too_large && device->exceeded())
            *too_large = true;
        return std::nullopt;
    }
    return paragraphs;
}

} // namespace

bool load_module(QString *error)
{
    return zip_entry::load_module(error);
}

std::optional<QStringList> read_paragraphs(const QString &path, qint64 max_part_size,
                                           bool *too_large)
{
    // The temporary that owns the archive lives until the full expression ends, so it outlasts the
    // entry device inside read_from_zip.
    return read_from_zip(zip_entry::open_file(path).get(), max_part_size, too_large);
}

std::optional<QStringList> read_paragraphs_from_data(const QByteArray &data, qint64 max_part_size,
                                                     bool *too_large)
{
    return read_from_zip(zip_entry::open_data(data).get(), max_part_size, too_large);
}

} // namespace docx_text
