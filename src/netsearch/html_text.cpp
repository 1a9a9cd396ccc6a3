// The text of a title's HTML: gumbo in the HTML module (lexmora_html),
// loaded from the program's own folder at the first reply that has hits.
// Kept apart from search_reply.cpp so that the fuzz target can build the
// module's code in instead.

#include "common/module_loader.h"
#include "netsearch/html_module_api.h"
#include "netsearch/search_reply.h"

namespace netsearch {
namespace {

module_loader::Module &html_module()
{
    static module_loader::Module module(
        QStringLiteral(LEXMORA_HTML_MODULE_FILE), QStringLiteral("HTML"), html_module::entry_symbol,
        html_module::entry_table_version, int(sizeof(html_module::EntryTable)));
    return module;
}

} // namespace

QString html_fragment_text(const QString &html)
{
    QString error;
    const auto *api = html_module().table<html_module::EntryTable>(&error);
    return api ? api->fragment_text(html) : QString();
}

QString html_module_file_name()
{
    return html_module().file_name();
}

bool load_html_module(QString *error)
{
    return html_module().table<html_module::EntryTable>(error) != nullptr;
}

void set_html_module_folder_for_tests(const QString &folder)
{
    html_module().set_folder_for_tests(folder);
}

} // namespace netsearch
