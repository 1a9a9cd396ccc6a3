#include "formats/pdf_text.h"

#include <QFile>
#include <climits>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-page.h>

namespace pdf_text {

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

} // namespace

std::optional<QString> read_text(const QString &path)
{
    // Read through Qt rather than by file name, so that any path Qt can open
    // works on every platform. A copy rather than a mapping: a file cut short
    // by another program while mapped would kill the process.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0 || size > INT_MAX)
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.size() != size)
        return std::nullopt;
    file.close();
    return read_text_from_data(data);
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

} // namespace pdf_text
