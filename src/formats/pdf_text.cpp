// read_text and read_text_from_data forward to the PDF module (lexmora_pdf),
// which is loaded from the program's own folder the first time a PDF is
// read. Programs that never read a PDF never load poppler.

#include "formats/pdf_text.h"

#include "common/module_loader.h"
#include "formats/pdf_module_api.h"

#include <QFile>
#include <climits>

namespace pdf_text {

namespace {

module_loader::Module &module()
{
    static module_loader::Module module(
        QStringLiteral(LEXMORA_PDF_MODULE_FILE), QStringLiteral("PDF"), pdf_module::entry_symbol,
        pdf_module::entry_table_version, int(sizeof(pdf_module::EntryTable)));
    return module;
}

} // namespace

QString module_file_name()
{
    return module().file_name();
}

bool load_module(QString *error)
{
    return module().table<pdf_module::EntryTable>(error) != nullptr;
}

void set_module_folder_for_tests(const QString &folder)
{
    module().set_folder_for_tests(folder);
}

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
    const auto *api = module().table<pdf_module::EntryTable>(&error);
    if (!api)
        return std::nullopt;
    return api->read_text_from_data(data);
}

} // namespace pdf_text
