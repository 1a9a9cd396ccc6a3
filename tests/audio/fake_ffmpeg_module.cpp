// Stand-ins for a broken FFmpeg module, built twice: a library that lacks
// the entry table, and one whose table comes from another build.

#include "audio/ffmpeg_module_api.h"

#ifdef FAKE_MODULE_WRONG_VERSION
extern "C" Q_DECL_EXPORT const ffmpeg_module::EntryTable *lexmora_ffmpeg_entry_table()
{
    static const ffmpeg_module::EntryTable table = [] {
        ffmpeg_module::EntryTable t{};
        t.version = ffmpeg_module::entry_table_version + 1;
        t.size = int(sizeof t);
        return t;
    }();
    return &table;
}
#else
extern "C" Q_DECL_EXPORT int lexmora_fake_module_marker()
{
    return 1;
}
#endif
