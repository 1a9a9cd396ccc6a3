#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class QFile;

namespace profile {

// The dictionary's wordranks table ready-made (tools/build_data.py writes
// data/Qt.ranks.bin beside data/Qt.dll): a hash table mapped into memory and
// searched in place. It is used only while the dictionary file still has the
// size and SQLite header bytes it was made from and the table's own CRC-32
// holds; otherwise the caller reads wordranks through SQLite.
class RankTable final
{
public:
    RankTable();
    ~RankTable();
    RankTable(const RankTable &) = delete;
    RankTable &operator=(const RankTable &) = delete;

    // "data/Qt.dll" -> "data/Qt.ranks.bin".
    static QString path_for(const QString &dictionary_path);

    // Maps `table_path` when it belongs to `dictionary_path` as it is now and
    // is whole. Returns false, saying why in `why`, when it is missing,
    // damaged or made from another file.
    bool load(const QString &table_path, const QString &dictionary_path, QString *why);
    bool is_loaded() const { return m_file != nullptr; }

    struct Row
    {
        std::uint16_t bnc = 0;
        std::uint16_t frq = 0;
        std::uint8_t levels = 0; // bit i: the tags hold level i
        std::uint8_t collins = 0;
    };
    // The row of a UTF-8 word; false when the table has none.
    bool find(const char *word, std::size_t size, Row *row) const;
    // find() of `count` words at once: found[i] and rows[i] for words[i]
    // (a row left as it was where not found). The memory a search reads is
    // asked for several words ahead, so that the searches wait for it
    // together rather than one after another.
    void find_many(const std::string_view *words, std::size_t count, Row *rows, bool *found) const;
    int size() const { return static_cast<int>(m_rows); }

private:
    bool find_in(std::size_t bucket, const char *word, std::size_t size, Row *row) const;

    std::unique_ptr<QFile> m_file; // owns the mapping the views point into
    const std::uint32_t *m_starts = nullptr;
    const std::uint32_t *m_offsets = nullptr;
    const std::uint16_t *m_bnc = nullptr;
    const std::uint16_t *m_frq = nullptr;
    const std::uint8_t *m_levels = nullptr;
    const std::uint8_t *m_collins = nullptr;
    const char *m_strings = nullptr;
    std::size_t m_rows = 0;
    std::size_t m_bucket_mask = 0;
};

} // namespace profile
