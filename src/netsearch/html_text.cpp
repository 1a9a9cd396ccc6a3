// The text of a title's HTML: gumbo in the HTML module (lexmora_html),
// loaded from the program's own folder at the first reply that has hits.
// Kept apart from search_reply.cpp so that the fuzz target can build the
// module's code in instead.

#include "common/module_loader.h"
#include "netsearch/html_module_api.h"
#include "netsearch/search_reply.h"

namespace netsearch {

namespace html {
LEXMORA_LOADED_MODULE(html_module, LEXMORA_HTML_MODULE_FILE, "HTML");
} // namespace html

QString html_fragment_text(const QString &html)
{
    QString error;
    const auto *api = html::loaded_module().table(&error);
    return api ? api->fragment_text(html) : QString();
}

} // namespace netsearch
