// The PDF module (lexmora_pdf): poppler-cpp and the libraries it pulls in,
// loaded by pdf_text the first time a PDF is read.

#include "formats/pdf_module_api.h"

#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-page.h>

namespace {

QString to_qstring(const poppler::ustring &text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

// A damaged file makes poppler print a line for every bad byte on standard
// error; the empty result already says that the document could not be read.
void discard_poppler_message(const std::string &, void *)
{
}

std::optional<QString> read_text_from_data(const QByteArray &data)
{
    static std::once_flag quiet;
    std::call_once(quiet,
                   [] { poppler::set_debug_error_function(discard_poppler_message, nullptr); });
    if (data.isEmpty())
        return std::nullopt;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(data.constData(), data.size()));
    if (!doc || doc->is_locked())
        return std::nullopt;

    QString text;
    const int pages = doc->pages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page)
            continue;
        // Poppler ends a page with a form feed; should a page come without
        // one, a line feed still keeps its last word off the next page's first.
        if (!text.isEmpty() && !text.back().isSpace())
            text += QLatin1Char('\n');
        text +=
            to_qstring(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
    }
    return text;
}

} // namespace

extern "C" Q_DECL_EXPORT const pdf_module::EntryTable *lexmora_pdf_entry_table()
{
    static const pdf_module::EntryTable table = {
        pdf_module::entry_table_version,
        int(sizeof(pdf_module::EntryTable)),
        read_text_from_data,
    };
    return &table;
}
