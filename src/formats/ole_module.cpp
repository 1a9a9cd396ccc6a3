// The compound-file module (lexmora_ole): libgsf and GLib, loaded by the
// .xls word-column reader the first time it needs a workbook's records.

#include "formats/ole_module_api.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <limits>
#include <memory>

namespace {

// Lets unique_ptr drop the one reference held on a GObject, so each early return in read_stream
// releases what was opened so far.
struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GsfPtr = std::unique_ptr<T, GObjectUnref>;

QByteArray read_stream(const QByteArray &file, const char *name, qint64 max_size)
{
    // FALSE leaves the buffer with the caller: libgsf reads the bytes of `file` in place, so
    // `file` must outlive these objects.
    GsfPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()),
                                                gsf_off_t(file.size()), FALSE));
    if (!input)
        return {};
    GError *err = nullptr;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (err)
        g_error_free(err);
    if (!ole)
        return {};
    GsfPtr<GsfInput> child(gsf_infile_child_by_name(ole.get(), name));
    if (!child)
        return {};
    const gsf_off_t size = gsf_input_size(child.get());
    // The int bound matters even under a larger max_size, because the QByteArray length below is
    // cast to int.
    if (size <= 0 || size > max_size || size > gsf_off_t(std::numeric_limits<int>::max()))
        return {};
    // With a null buffer, libgsf returns memory owned by `child`, so the bytes are copied before
    // `child` is released.
    const guint8 *data = gsf_input_read(child.get(), size_t(size), nullptr);
    if (!data)
        return {};
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

} // namespace

extern "C" Q_DECL_EXPORT const ole_module::EntryTable *lexmora_ole_entry_table()
{
    // Initialised by position, so the order must follow EntryTable's members.
    static const ole_module::EntryTable table = {
        ole_module::entry_table_version,
        int(sizeof(ole_module::EntryTable)),
        read_stream,
    };
    return &table;
}
