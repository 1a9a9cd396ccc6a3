#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The text of an EPUB book (EPUB 2 and 3): the content documents of the
// package's spine, in spine order, found through META-INF/container.xml
// and the package document; one line per block element of each body (see
// html_text). The navigation document (the manifest item whose properties
// hold "nav") and the NCX are not text of the book, even when the spine
// lists them; neither are spine items that are no (X)HTML, such as images.
namespace epub_text {

// Upper bound on the content documents as inflated, all of them together:
// a book that claims or turns out to be larger is refused.
constexpr qint64 default_max_text_size = qint64(256) * 1024 * 1024;

enum class Failure {
    None,
    NotEpub,       // not a zip archive, no META-INF/container.xml, another mimetype
    Damaged,       // a part is missing, unreadable or not well-formed
    TooLarge,      // past max_text_size (see above)
    LeavesArchive, // the package or a spine document lies outside the archive
    Encrypted,     // a spine document is encrypted (DRM)
    NoHtmlModule,  // a document needs the HTML parser, whose module cannot be loaded
    TooDeep,       // a document nested too deeply to parse (html_text::Failure::TooDeep)
    Undecodable,   // a document's character encoding is not recognised
};

// The lines of the book in the file `path`; nullopt with the reason in
// `failure`.
std::optional<QStringList> read_lines(const QString &path,
                                      qint64 max_text_size = default_max_text_size,
                                      Failure *failure = nullptr);

// The same for a book held in memory.
std::optional<QStringList> read_lines_from_data(const QByteArray &data,
                                                qint64 max_text_size = default_max_text_size,
                                                Failure *failure = nullptr);

// Loads the zip module that reading needs (see zip_entry); false and the
// reason to show when it cannot be loaded.
bool load_module(QString *error);

} // namespace epub_text
