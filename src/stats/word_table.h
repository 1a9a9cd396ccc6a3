#pragma once

#include "common/large_buffer.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

// What a lookup in the built-in dictionary's `englishwords` gives, for every
// word stored there, made ready by tools/build_data.py (`--word-table`): an
// open-addressing hash table in one file, mapped into memory and searched in
// place. It stands beside the dictionary it came from ("Qt.dll" ->
// "Qt.lookup.bin") and is used only while that file has the size, the
// SQLite header and the sampled pages recorded in the table, and while the
// table's own checks hold; a lookup that meets a damaged block says so, and
// the caller asks SQLite from then on.
class WordTable final
{
public:
    WordTable();
    ~WordTable();
    WordTable(const WordTable &) = delete;
    WordTable &operator=(const WordTable &) = delete;

    static QString path_for(const QString &dictionary_path);

    // How open() brings the table into memory.
    enum class Access {
        // Mapped: only the pages that lookups reach are read. Cheapest for
        // a few words.
        Map,
        // Read whole into memory backed by huge pages where the system has
        // them. Where every fresh 4 KiB page costs a fault (and a virtual
        // machine may add its own per page), this is several times cheaper
        // once lookups reach most of the table, as a long word list does.
        Read,
    };

    // Opens `table_path` and checks it against `dictionary_path`. Returns
    // false, leaving the table closed, when either cannot be read or they
    // do not belong together. Lookups and their checks are the same either
    // way.
    bool open(const QString &table_path, const QString &dictionary_path,
              Access access = Access::Map);
    void close();
    bool is_open() const { return m_bytes != nullptr; }
    // Whether the table was read into memory rather than mapped.
    bool is_read() const { return m_bytes != nullptr && m_copy.data() != nullptr; }

    enum class Result {
        Missing,   // no such word: the lookup finds nothing
        Found,     // `phonetic` and `meaning` hold the texts a lookup shows
        AskSqlite, // stored, but only SQLite can say what a lookup shows
        Damaged,   // a block on the way fails its check
    };
    // UTF-8, in the mapped file: valid while the table is open.
    struct Texts
    {
        const char *phonetic = nullptr;
        int phonetic_size = 0;
        const char *meaning = nullptr;
        int meaning_size = 0;
    };
    // `utf8`: the word's `size` bytes, as SQLite would be given them. Safe
    // to call from several threads at once while the table stays open.
    Result find(const char *utf8, int size, Texts *texts) const;

    // Asks the processor to fetch what find() of this word will read, so
    // that a batch waits for memory once for several words instead of once
    // per word: stage 0 the word's slots; stage 1, a few words later, its
    // record (that reads the slot, which stage 0 has fetched by then).
    void prefetch(const char *utf8, int size, int stage) const;

private:
    // Whether the blocks holding bytes [from, to) of the file pass their
    // checks; `from` < `to`, both within the checked part.
    bool sound(quint64 from, quint64 to) const;

    std::unique_ptr<QFile> m_file; // holds the mapping
    LargeBuffer m_copy;            // or the bytes read
    const uchar *m_bytes = nullptr;
    const uchar *m_slots = nullptr;
    const uchar *m_block_checks = nullptr;
    // One bit per block whose check has passed, set by the lookup that
    // checked it. Several threads may search the table at once: a bit only
    // spares a later check, so a block checked twice does no harm.
    mutable std::unique_ptr<std::atomic<quint64>[]> m_checked;
    quint64 m_size = 0;
    quint64 m_checked_at = 0; // where the first block starts
    quint64 m_records_at = 0;
    std::uint32_t m_mask = 0;
    std::uint32_t m_offset_mask = 0;
    int m_offset_bits = 0;
};
