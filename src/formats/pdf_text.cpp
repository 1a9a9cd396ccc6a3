// read_text and read_text_from_data forward to the PDF module (lexmora_pdf),
// which is loaded from the program's own folder the first time a PDF is
// read. Programs that never read a PDF never load poppler.

#include "formats/pdf_text.h"

#include "common/module_loader.h"
#include "formats/pdf_module_api.h"

#include <QFile>
#include <climits>

namespace pdf_text {

LEXMORA_LOADED_MODULE(pdf_module, LEXMORA_PDF_MODULE_FILE, "PDF");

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
    QString error;
    const auto *api = loaded_module().table(&error);
    if (!api)
        return std::nullopt;
    return api->read_text_from_data(data);
}

} // namespace pdf_text
