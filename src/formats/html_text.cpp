// Documents and search reply titles are parsed by gumbo in the HTML text
// module (lexmora_html_text), loaded from the program's own folder at the
// first one that needs it.

#include "formats/html_text.h"

#include "common/module_loader.h"
#include "formats/block_text.h"
#include "formats/html_text_module_api.h"
#include "formats/text_decoding.h"

#include <QTextCodec>
#include <QXmlStreamReader>
#include <cstring>

namespace html_text {

LEXMORA_LOADED_MODULE(html_text_module, LEXMORA_HTML_TEXT_MODULE_FILE, "HTML");

namespace {

std::optional<QStringList> fail(Failure *failure, Failure why)
{
    if (failure)
        *failure = why;
    return std::nullopt;
}

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// The value after `key` and '=' in `head` from `from` on, before `to`;
// empty when there is none.
QByteArray value_after(const QByteArray &head, const char *key, int to)
{
    for (int at = head.indexOf(key); at >= 0 && at < to; at = head.indexOf(key, at + 1)) {
        int i = at + int(std::strlen(key));
        while (i < to && (head.at(i) == ' ' || head.at(i) == '\t'))
            ++i;
        if (i >= to || head.at(i) != '=')
            continue;
        ++i;
        while (i < to && (head.at(i) == ' ' || head.at(i) == '"' || head.at(i) == '\''))
            ++i;
        int end = i;
        while (end < to && is_name_char(head.at(end)))
            ++end;
        if (end > i)
            return head.mid(i, end - i);
    }
    return QByteArray();
}

// The charset a page names for itself near its start: an XML declaration's
// encoding or a meta element's charset, as the HTML prescan finds them.
QByteArray declared_charset(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(4096).toLower();
    if (head.startsWith("<?xml")) {
        const int end = head.indexOf("?>");
        const QByteArray encoding = value_after(head, "encoding", end < 0 ? head.size() : end);
        if (!encoding.isEmpty())
            return encoding;
    }
    return value_after(head, "charset", head.size());
}

// A declared name as browsers take it: the labels of legacy Chinese and
// Western pages stand for the larger code pages that they are in practice.
QTextCodec *codec_for_declared(const QByteArray &name)
{
    static const struct
    {
        const char *label;
        const char *codec;
    } supersets[] = {
        {"gb2312", "GB18030"},          {"gbk", "GB18030"},         {"x-gbk", "GB18030"},
        {"csgb2312", "GB18030"},        {"chinese", "GB18030"},     {"big5", "Big5-HKSCS"},
        {"iso-8859-1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
    };
    for (const auto &s : supersets) {
        if (name == s.label) {
            if (QTextCodec *codec = QTextCodec::codecForName(s.codec))
                return codec;
        }
    }
    return QTextCodec::codecForName(name);
}

bool has_bom(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
           bytes.startsWith("\xFE\xFF");
}

// Elements that need an end tag: every other is void, or ends by itself
// when the next of its kind (or its parent's end) comes.
bool needs_end_tag(const QByteArray &name)
{
    static const char *const ends_itself[] = {
        "area",     "base",  "basefont", "bgsound", "body",   "br",    "caption",  "col",
        "colgroup", "dd",    "dt",       "embed",   "frame",  "head",  "hr",       "html",
        "img",      "input", "keygen",   "li",      "link",   "meta",  "optgroup", "option",
        "p",        "param", "rp",       "rt",      "source", "tbody", "td",       "tfoot",
        "th",       "thead", "tr",       "track",   "wbr",
    };
    for (const char *e : ends_itself) {
        if (name == e)
            return false;
    }
    return true;
}

// Elements whose content is text up to their end tag, not markup.
bool is_raw_text(const QByteArray &name)
{
    static const char *const raw[] = {"iframe", "noembed",  "noframes", "noscript", "script",
                                      "style",  "textarea", "title",    "xmp"};
    for (const char *e : raw) {
        if (name == e)
            return true;
    }
    return false;
}

bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a tag that starts at `from` (just past its name) ends: past its
// '>', quoted attribute values passed over.
int tag_end(const QByteArray &s, int from)
{
    const int n = s.size();
    char quote = 0;
    for (int i = from; i < n; ++i) {
        const char c = s.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return n;
}

struct Walk
{
    BlockText *text;
};

void on_open(void *context, const char *tag)
{
    static_cast<Walk *>(context)->text->open_latin1(tag);
}

void on_close(void *context)
{
    static_cast<Walk *>(context)->text->close();
}

void on_text(void *context, const char *utf8, std::size_t size)
{
    static_cast<Walk *>(context)->text->text(QString::fromUtf8(utf8, int(size)));
}

// A fragment's texts, as they come.
void on_fragment_open(void *, const char *)
{
}
void on_fragment_close(void *)
{
}
void on_fragment_text(void *context, const char *utf8, std::size_t size)
{
    static_cast<QByteArray *>(context)->append(utf8, int(size));
}

// The module's table once the UTF-8 to parse has passed the nesting limit;
// nullptr with the reason in `failure`.
const html_text_module::EntryTable *parser_for(const QByteArray &utf8, Failure *failure)
{
    if (parse_work(utf8) > max_parse_work) {
        *failure = Failure::TooDeep;
        return nullptr;
    }
    QString reason;
    const auto *api = loaded_module().table(&reason);
    if (!api)
        *failure = Failure::NoModule;
    return api;
}

} // namespace

qint64 parse_work(const QByteArray &s)
{
    const int n = s.size();
    qint64 depth = 0;
    qint64 work = 0;
    int i = 0;
    while (i < n) {
        const int lt = s.indexOf('<', i);
        if (lt < 0 || lt + 1 >= n)
            break;
        const char next = s.at(lt + 1);
        if (next == '!') {
            if (s.mid(lt, 4) == "<!--") {
                const int end = s.indexOf("-->", lt + 4);
                i = end < 0 ? n : end + 3;
            } else {
                i = tag_end(s, lt + 2);
            }
            continue;
        }
        if (next == '?') {
            i = tag_end(s, lt + 2);
            continue;
        }
        const bool closing = next == '/';
        int at = lt + (closing ? 2 : 1);
        if (at >= n || !is_letter(s.at(at))) {
            i = lt + 1;
            continue;
        }
        int end = at;
        while (end < n && s.at(end) != '>' && s.at(end) != '/' && s.at(end) != ' ' &&
               s.at(end) != '\t' && s.at(end) != '\n' && s.at(end) != '\r' && s.at(end) != '\f')
            ++end;
        const QByteArray name = s.mid(at, end - at).toLower();
        i = tag_end(s, end);
        if (closing) {
            if (needs_end_tag(name) && depth > 0)
                --depth;
            continue;
        }
        // A self-closing slash means nothing to an HTML element.
        work += depth;
        if (needs_end_tag(name))
            ++depth;
        if (name == "plaintext")
            break;
        if (is_raw_text(name)) {
            const QByteArray close = "</" + name;
            int found = i;
            for (;;) {
                found = s.indexOf("</", found);
                if (found < 0 || s.mid(found, close.size()).toLower() == close)
                    break;
                found += 2;
            }
            i = found < 0 ? n : found;
        }
    }
    return work;
}

std::optional<QString> decode_html(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const text_decoding::Utf8Scan scan = text_decoding::scan_utf8(bytes.constData(), bytes.size());
    if (!scan.valid && !has_bom(bytes)) {
        if (QTextCodec *codec = codec_for_declared(declared_charset(bytes))) {
            if (std::optional<QString> text = text_decoding::decode_strict(bytes, codec))
                return text;
        }
    }
    return text_decoding::decode_detected(bytes);
}

std::optional<QStringList> read_html(const QByteArray &bytes, Failure *failure)
{
    if (failure)
        *failure = Failure::None;
    if (bytes.size() > max_html_bytes)
        return fail(failure, Failure::TooLarge);
    const std::optional<QString> text = decode_html(bytes);
    if (!text)
        return fail(failure, Failure::Undecodable);
    const QByteArray utf8 = text->toUtf8();
    Failure why = Failure::None;
    const auto *api = parser_for(utf8, &why);
    if (!api)
        return fail(failure, why);
    BlockText lines;
    Walk walk{&lines};
    const html_text_module::Visitor visitor{&walk, on_open, on_close, on_text};
    api->walk(utf8.constData(), std::size_t(utf8.size()), false, &visitor);
    return lines.take_lines();
}

std::optional<QString> fragment_text(const QString &html, Failure *failure)
{
    if (failure)
        *failure = Failure::None;
    const QByteArray utf8 = html.toUtf8();
    Failure why = utf8.size() > max_html_bytes ? Failure::TooLarge : Failure::None;
    const auto *api = why == Failure::None ? parser_for(utf8, &why) : nullptr;
    if (!api) {
        if (failure)
            *failure = why;
        return std::nullopt;
    }
    QByteArray text;
    const html_text_module::Visitor visitor{&text, on_fragment_open, on_fragment_close,
                                            on_fragment_text};
    api->walk(utf8.constData(), std::size_t(utf8.size()), true, &visitor);
    return QString::fromUtf8(text);
}

std::optional<QStringList> read_xhtml(const QByteArray &bytes, Failure *failure)
{
    if (failure)
        *failure = Failure::None;
    QXmlStreamReader xml(bytes);
    BlockText lines;
    bool unresolved = false;
    while (!xml.atEnd() && !unresolved) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // The reader expands every reference to them, however many,
            // into one text or attribute before it is seen here.
            if (!xml.entityDeclarations().isEmpty())
                return fail(failure, Failure::Damaged);
            break;
        case QXmlStreamReader::StartElement:
            lines.open(xml.name());
            break;
        case QXmlStreamReader::EndElement:
            lines.close();
            break;
        case QXmlStreamReader::Characters:
            lines.text(xml.text());
            break;
        case QXmlStreamReader::EntityReference:
            // Declared in an outside DTD that is not read: its text is
            // not known here.
            unresolved = true;
            break;
        default:
            break;
        }
    }
    if (!xml.hasError() && !unresolved)
        return lines.take_lines();
    return read_html(bytes, failure);
}

} // namespace html_text
