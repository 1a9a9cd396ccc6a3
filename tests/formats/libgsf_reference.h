/*
 * Wraps one stream in an OLE compound file held in memory and returns its bytes, or an empty array
 * when libgsf fails at a step.
 */
#pragma once

// libgsf's MS-OLE writer, the independent reference for the compound files
// that compound_file_writer builds on its own: the same stream wrapped by
// libgsf must give the same bytes.

#include <QByteArray>
#include <QString>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

inline QByteArray libgsf_compound_file(const QString &stream_name, const QByteArray &data,
                                       const QByteArray &root_class_id)
{
    GsfOutput *sink = gsf_output_memory_new();
    GsfOutfile *outfile = gsf_outfile_msole_new(sink);
    QByteArray result;
    if (outfile) {
        // A class id of another length, empty included, is left unset, because libgsf reads 16
        // bytes from the pointer.
        if (root_class_id.size() == 16)
            gsf_outfile_msole_set_class_id(
                GSF_OUTFILE_MSOLE(outfile),
                reinterpret_cast<const guint8 *>(root_class_id.constData()));
        GsfOutput *child = gsf_outfile_new_child(outfile, stream_name.toUtf8().constData(), FALSE);
        bool ok = child && gsf_output_write(child, size_t(data.size()),
                                            reinterpret_cast<const guint8 *>(data.constData()));
        if (child) {
            // Close comes before "&& ok" so that it runs even after a failed write; the child must
            // be closed before its container.
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
        ok = gsf_output_close(GSF_OUTPUT(outfile)) && ok;
        // These bytes belong to the sink, so they are copied into result before the sink is
        // released.
        const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
        const gsf_off_t size = gsf_output_size(sink);
        if (ok && bytes && size > 0)
            result = QByteArray(reinterpret_cast<const char *>(bytes), int(size));
        g_object_unref(outfile);
    }
    g_object_unref(sink);
    return result;
}
