#pragma once

// The entry table between html_text (linked into the programs) and the HTML
// text module (lexmora_html_text, loaded on first use), the one module that
// links gumbo: for HTML documents and for the titles of search replies. The
// module parses and walks; what the elements mean for the text is decided on
// the programs' side (block_text, the same for the XML reading of content
// documents; html_text::fragment_text for titles). Only the one C-linkage function below is
// exported from the module; the version and size fields catch a module left
// over from another build.

#include <QtGlobal>
#include <cstddef>

namespace html_text_module {

// Raise whenever the table or a signature below changes.
constexpr int entry_table_version = 2;

// What the walk of a parsed document reports, in document order: every
// element opened and closed (a close for every open), and every text,
// comments left out. Tag names are gumbo's lower-case names, empty for an
// element that gumbo does not know; text is UTF-8 with character references
// decoded.
struct Visitor
{
    void *context;
    void (*open)(void *context, const char *tag);
    void (*close)(void *context);
    void (*text)(void *context, const char *utf8, std::size_t size);
};

struct EntryTable
{
    int version;
    int size; // sizeof(EntryTable) on the module's side

    // Parses `size` bytes of UTF-8 leniently, as a browser does, and walks
    // the tree: as an HTML document, or with `fragment` as the content of a
    // `div` (what a browser makes of a title's markup put into the page).
    void (*walk)(const char *utf8, std::size_t size, bool fragment, const Visitor *visitor);
};

// The name under which the module exports its table.
constexpr char entry_symbol[] = "lexmora_html_text_entry_table";

} // namespace html_text_module

extern "C" Q_DECL_EXPORT const html_text_module::EntryTable *lexmora_html_text_entry_table();
