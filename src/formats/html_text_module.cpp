// The HTML text module (lexmora_html_text): gumbo, loaded by html_text the
// first time an HTML document is read leniently or a search reply's titles
// are read.

#include "formats/html_text_module_api.h"

#include <cstring>
#include <gumbo.h>
#include <vector>

namespace {

const GumboVector *children_of(const GumboNode *node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

void walk(const char *utf8, std::size_t size, bool fragment,
          const html_text_module::Visitor *visitor)
{
    GumboOptions options = kGumboDefaultOptions;
    if (fragment) {
        options.fragment_context = GUMBO_TAG_DIV;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    }
    // Every parse error would keep a copy of the open elements: memory
    // quadratic in the nesting. They are tolerated, so none is kept.
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8, size);

    // An explicit stack: documents come from outside and may nest deeply.
    struct Step
    {
        const GumboNode *node;
        unsigned int next; // the next child to visit
    };
    std::vector<Step> pending{{output->document, 0}};
    while (!pending.empty()) {
        Step &step = pending.back();
        const GumboVector *children = children_of(step.node);
        if (!children || step.next >= children->length) {
            if (step.node->type != GUMBO_NODE_DOCUMENT)
                visitor->close(visitor->context);
            pending.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(children->data[step.next++]);
        switch (child->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            visitor->open(visitor->context, gumbo_normalized_tagname(child->v.element.tag));
            pending.push_back({child, 0});
            break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            visitor->text(visitor->context, child->v.text.text, std::strlen(child->v.text.text));
            break;
        default:
            break;
        }
    }
    gumbo_destroy_output(&options, output);
}

} // namespace

extern "C" Q_DECL_EXPORT const html_text_module::EntryTable *lexmora_html_text_entry_table()
{
    static const html_text_module::EntryTable table = {
        html_text_module::entry_table_version,
        int(sizeof(html_text_module::EntryTable)),
        walk,
    };
    return &table;
}
