// The HTML module (lexmora_html): gumbo, loaded by search_reply the first
// time a reply's titles are read.

#include "netsearch/html_module_api.h"

#include <gumbo.h>
#include <vector>

namespace {

QString fragment_text(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_DIV;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Parse errors are tolerated, so there is no point in collecting them.
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));

    QByteArray text;
    // An explicit stack: titles come from outside and may nest deeply.
    std::vector<const GumboNode *> pending{output->document};
    while (!pending.empty()) {
        const GumboNode *node = pending.back();
        pending.pop_back();
        const GumboVector *children = nullptr;
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            children = &node->v.document.children;
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            children = &node->v.element.children;
            break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            text += node->v.text.text;
            break;
        case GUMBO_NODE_COMMENT:
            break;
        }
        if (children) {
            for (unsigned int i = children->length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return QString::fromUtf8(text);
}

} // namespace

extern "C" Q_DECL_EXPORT const html_module::EntryTable *lexmora_html_entry_table()
{
    static const html_module::EntryTable table = {
        html_module::entry_table_version,
        int(sizeof(html_module::EntryTable)),
        fragment_text,
    };
    return &table;
}
