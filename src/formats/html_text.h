#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The body text of HTML documents: saved web pages, and the XHTML content
// documents of an EPUB book. One line per block element (see block_text).
//
// XHTML is read with QXmlStreamReader; a document that is not well-formed
// XML, or that uses entities it does not declare (&nbsp; under an XHTML
// DOCTYPE), is read as HTML instead. HTML is parsed by gumbo, which lives
// in the module lexmora_html_text beside the programs, loaded the first
// time a document (or a search reply's title, fragment_text) needs it.
namespace html_text {

enum class Failure {
    None,
    NoModule,    // the HTML module cannot be loaded (load_module says why)
    TooLarge,    // past max_html_bytes
    TooDeep,     // nested so deeply that parsing it would take hours
    Undecodable, // its character encoding is not recognised
    Damaged,     // XHTML that declares entities of its own
};

// Largest HTML document parsed by gumbo: its tree takes many times the
// document's size.
constexpr qint64 max_html_bytes = qint64(64) * 1024 * 1024;

// The lines of an HTML document held in `bytes`. The encoding is told by a
// byte-order mark, then as for a text file: bytes that are valid UTF-8 are
// UTF-8 (or UTF-16 by their NUL bytes); for the rest the page's own
// declaration (`<meta charset>`, or `charset=` in a `Content-Type` meta)
// when it decodes every byte, else the detector and the system code page
// (text_decoding::decode_detected). Documents larger than max_html_bytes
// are TooLarge. nullopt with the reason in `failure`.
std::optional<QStringList> read_html(const QByteArray &bytes, Failure *failure = nullptr);

// The lines of an XHTML document: XML first (its own encoding declaration
// and byte-order mark), then as read_html for one that XML cannot read
// (past max_html_bytes: TooLarge). A document whose DTD declares
// entities is Damaged: a few bytes of references to them can say
// gigabytes, and no HTML parser reads them.
std::optional<QStringList> read_xhtml(const QByteArray &bytes, Failure *failure = nullptr);

// The estimated work of parsing `utf8` as HTML: the sum over its start tags
// of the number of elements open around them that need an end tag, which
// gumbo's checks of the open elements go through. Documents past
// max_parse_work are TooDeep: a few hundred kilobytes of nested elements
// would otherwise keep the parser busy for hours.
qint64 parse_work(const QByteArray &utf8);
constexpr qint64 max_parse_work = qint64(256) * 1000 * 1000;

// The text content of an HTML fragment, parsed leniently as the content of
// a `div` (a search reply's title): its texts joined in document order,
// tags and comments gone, character references decoded, white space as the
// parser leaves it. The same limits as read_html (max_html_bytes of UTF-8,
// max_parse_work); nullopt with the reason in `failure`.
std::optional<QString> fragment_text(const QString &html, Failure *failure = nullptr);

// The text of `bytes` as read_html decodes it.
std::optional<QString> decode_html(const QByteArray &bytes);

// The module's file name; loading it (false and the reason, in the user's
// language, when it cannot be loaded); and, for the suites, looking for it
// in another folder (an empty string goes back to the program's folder).
QString module_file_name();
bool load_module(QString *error);
void set_module_folder_for_tests(const QString &folder);

} // namespace html_text
