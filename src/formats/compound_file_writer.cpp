#include "formats/compound_file_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <memory>

namespace {

struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <typename T> using GsfPtr = std::unique_ptr<T, GObjectUnref>;

QString output_error(GsfOutput *output, const char *what)
{
    const GError *err = gsf_output_error(output);
    const QString detail = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
    return QStringLiteral("无法生成复合文档（%1）：%2").arg(QLatin1String(what), detail);
}

} // namespace

QByteArray compound_file_with_stream(const QString &stream_name, const QByteArray &data,
                                     const QByteArray &root_class_id, QString *error)
{
    GsfPtr<GsfOutput> sink(gsf_output_memory_new());
    GsfPtr<GsfOutfile> outfile(gsf_outfile_msole_new(sink.get()));
    if (!outfile) {
        if (error)
            *error = output_error(sink.get(), "container");
        return {};
    }
    if (root_class_id.size() == 16)
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(outfile.get()),
                                       reinterpret_cast<const guint8 *>(root_class_id.constData()));

    const QByteArray name = stream_name.toUtf8();
    GsfPtr<GsfOutput> child(gsf_outfile_new_child(outfile.get(), name.constData(), FALSE));
    bool ok = child && gsf_output_write(child.get(), static_cast<size_t>(data.size()),
                                        reinterpret_cast<const guint8 *>(data.constData()));
    if (!ok && error)
        *error = child ? output_error(child.get(), "stream") : output_error(sink.get(), "stream");
    if (child && !gsf_output_close(child.get()) && ok) {
        ok = false;
        if (error)
            *error = output_error(child.get(), "stream");
    }
    if (!gsf_output_close(GSF_OUTPUT(outfile.get())) && ok) {
        ok = false;
        if (error)
            *error = output_error(GSF_OUTPUT(outfile.get()), "container");
    }
    if (!ok)
        return {};

    const auto *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    const gsf_off_t size = gsf_output_size(sink.get());
    if (!bytes || size <= 0) {
        if (error)
            *error = output_error(sink.get(), "container");
        return {};
    }
    return QByteArray(reinterpret_cast<const char *>(bytes), static_cast<int>(size));
}
