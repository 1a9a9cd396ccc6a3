#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading the resource search service's reply: a JSON document whose member
// data.result is an array of hits, each with an HTML `title` and a `url`.
namespace netsearch {

// What one reply gives the results pane, in order: a result line per hit and,
// for a hit that cannot be shown, one line saying it was skipped. `failure`
// is set (and `lines` empty) when the reply as a whole cannot be read.
struct ReplyLines
{
    QStringList lines;
    QString failure;
    int hits = 0;
    int skipped = 0;
};

ReplyLines parse_search_reply(const QByteArray &body);

// Longest `title` (in UTF-16 units) that is parsed; a longer one skips its
// hit. HTML tree building is quadratic in the nesting depth, and a file name
// never needs this much markup: the limit keeps one hostile reply from
// freezing the window for minutes.
constexpr int max_title_length = 8192;

// The body as UTF-8 JSON text. The encoding is recognised from the body
// itself: a byte-order mark, else the pattern of zero bytes among the first
// four (JSON text starts with an ASCII character), else UTF-8. The mark is
// dropped. UTF-8 passes as it is (the JSON parser checks it); in UTF-16 and
// UTF-32, units that do not decode come out as U+FFFD.
QByteArray json_text_as_utf8(const QByteArray &body);

// The text content of an HTML fragment, parsed leniently: the text nodes
// joined in document order, tags and comments gone, character references
// decoded, white space as the parser leaves it (formats/html_text's
// fragment_text). The parser (gumbo) is in the HTML text module, loaded at
// the first call; without it the text is empty, and parse_search_reply fails
// the reply with the loader's reason instead. A title within
// max_title_length never reaches that parser's nesting limit.
QString html_fragment_text(const QString &html);

// "文件：<name>    下载链接:     <url>", always one line: every control
// character and line or paragraph separator in either field becomes a space.
QString result_line(const QString &file_name, const QString &url);

} // namespace netsearch
