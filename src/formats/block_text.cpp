#include "formats/block_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

struct Named
{
    const char *name;
    int kind;
};

// Sorted by name, for the binary search.
constexpr int kBlock = 1, kBreak = 2, kPre = 3, kSkip = 4;
constexpr Named kElements[] = {
    {"address", kBlock},    {"article", kBlock}, {"aside", kBlock},   {"blockquote", kBlock},
    {"body", kBlock},       {"br", kBreak},      {"caption", kBlock}, {"center", kBlock},
    {"dd", kBlock},         {"details", kBlock}, {"dialog", kBlock},  {"dir", kBlock},
    {"div", kBlock},        {"dl", kBlock},      {"dt", kBlock},      {"fieldset", kBlock},
    {"figcaption", kBlock}, {"figure", kBlock},  {"footer", kBlock},  {"form", kBlock},
    {"h1", kBlock},         {"h2", kBlock},      {"h3", kBlock},      {"h4", kBlock},
    {"h5", kBlock},         {"h6", kBlock},      {"head", kSkip},     {"header", kBlock},
    {"hgroup", kBlock},     {"hr", kBlock},      {"html", kBlock},    {"iframe", kSkip},
    {"legend", kBlock},     {"li", kBlock},      {"listing", kPre},   {"main", kBlock},
    {"menu", kBlock},       {"nav", kBlock},     {"noscript", kSkip}, {"ol", kBlock},
    {"optgroup", kBlock},   {"option", kBlock},  {"p", kBlock},       {"plaintext", kPre},
    {"pre", kPre},          {"rp", kSkip},       {"script", kSkip},   {"section", kBlock},
    {"select", kBlock},     {"style", kSkip},    {"summary", kBlock}, {"table", kBlock},
    {"tbody", kBlock},      {"td", kBlock},      {"template", kSkip}, {"textarea", kBlock},
    {"tfoot", kBlock},      {"th", kBlock},      {"thead", kBlock},   {"title", kSkip},
    {"tr", kBlock},         {"ul", kBlock},      {"xmp", kPre},
};

constexpr bool precedes(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool sorted()
{
    for (std::size_t i = 1; i < std::size(kElements); ++i) {
        if (!precedes(kElements[i - 1].name, kElements[i].name))
            return false;
    }
    return true;
}
static_assert(sorted(), "kElements must stay sorted for the binary search");

bool is_html_space(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

} // namespace

BlockText::Kind BlockText::kind_of(const char *name, int size)
{
    // Element names are ASCII; anything longer than the longest known name
    // is inline.
    char lower[16];
    if (size <= 0 || size >= int(sizeof lower))
        return Kind::Inline;
    for (int i = 0; i < size; ++i) {
        const char c = name[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    lower[size] = '\0';
    const auto *end = std::end(kElements);
    const auto *found =
        std::lower_bound(std::begin(kElements), end, lower, [](const Named &e, const char *key) {
            return std::strcmp(e.name, key) < 0;
        });
    if (found == end || std::strcmp(found->name, lower) != 0)
        return Kind::Inline;
    switch (found->kind) {
    case kBlock:
        return Kind::Block;
    case kBreak:
        return Kind::Break;
    case kPre:
        return Kind::Pre;
    default:
        return Kind::Skip;
    }
}

void BlockText::open(QStringView name)
{
    char ascii[16];
    const int size = int(std::min<qsizetype>(name.size(), qsizetype(sizeof ascii)));
    for (int i = 0; i < size; ++i) {
        const ushort u = name.at(i).unicode();
        ascii[i] = u < 0x80 ? char(u) : '\x7f';
    }
    push(name.size() < qsizetype(sizeof ascii) ? kind_of(ascii, size) : Kind::Inline);
}

void BlockText::open_latin1(const char *name)
{
    push(kind_of(name, int(std::strlen(name))));
}

void BlockText::push(Kind kind)
{
    // Inside a subtree that is not text nothing is, whatever it holds.
    if (m_skipping > 0)
        kind = Kind::Skip;
    m_open.push_back(kind);
    switch (kind) {
    case Kind::Skip:
        ++m_skipping;
        break;
    case Kind::Block:
    case Kind::Break:
        end_line();
        break;
    case Kind::Pre:
        end_line();
        ++m_pre;
        break;
    case Kind::Inline:
        break;
    }
}

void BlockText::close()
{
    if (m_open.empty())
        return;
    const Kind kind = m_open.back();
    m_open.pop_back();
    switch (kind) {
    case Kind::Skip:
        --m_skipping;
        break;
    case Kind::Pre:
        --m_pre;
        end_line();
        break;
    case Kind::Block:
        end_line();
        break;
    case Kind::Break:
    case Kind::Inline:
        break;
    }
}

void BlockText::text(QStringView text)
{
    if (m_skipping > 0)
        return;
    for (const QChar c : text) {
        if (m_pre > 0) {
            if (c == QLatin1Char('\n'))
                end_line();
            else if (c != QLatin1Char('\r'))
                m_line.append(c);
            continue;
        }
        if (is_html_space(c)) {
            m_space = true;
            continue;
        }
        if (m_space && !m_line.isEmpty())
            m_line.append(QLatin1Char(' '));
        m_space = false;
        m_line.append(c);
    }
}

void BlockText::end_line()
{
    m_space = false;
    if (m_line.isEmpty())
        return;
    QString line = m_line.trimmed();
    m_line.clear();
    if (!line.isEmpty())
        m_lines.append(line);
}

QStringList BlockText::take_lines()
{
    end_line();
    return std::move(m_lines);
}
