#pragma once

#include "common/hash_index.h"
#include "stats/stop_request.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFile;

// Progress of a long step: value, maximum, stage (1 lemmatizing, 2 counting).
using ProgressFn = std::function<void(int value, int maximum, int stage)>;

// Inflected form -> lemma, read from a UTF-8 CSV file whose header names the
// columns `after_word` and `real_word` (in any position; other columns are
// ignored). When a form occurs in several records the last one wins.
//
// The forms and lemmas live in one byte buffer, the forms found through a
// HashIndex. Beside the CSV there may stand the same table ready-made
// (binary_path(): tools/build_data.py writes it for the shipped map, slots
// of its own placed by the same hash_bytes), which is mapped into memory
// and searched in place instead of parsing the CSV.
// It is used only while the CSV has the size and CRC-32 it was made from,
// so a CSV edited by hand always wins.
class LemmaMap final
{
public:
    LemmaMap();
    ~LemmaMap();
    LemmaMap(LemmaMap &&other) noexcept;
    LemmaMap &operator=(LemmaMap &&other) noexcept;

    // The shipped map, data/lemma.en.r2a.csv in the resource folder.
    static QString default_path();
    // The ready-made table that belongs to a CSV: "x.csv" -> "x.bin".
    static QString binary_path(const QString &csv_path);

    // Returns false, with a reason, when the file cannot be read, is not
    // valid UTF-8 or lacks one of the two columns. The learner's corrections
    // (lemma_corrections.h) go over it when the working folder has them; a
    // malformed line fails the load with the file's name and line number.
    bool load(const QString &path, QString *error);
    // `given` when there is one, otherwise the map read from `path` (empty:
    // the shipped map); null, with the reason, when that cannot be read.
    static std::shared_ptr<const LemmaMap> given_or_loaded(std::shared_ptr<const LemmaMap> given,
                                                           const QString &path, QString *error);
    bool load_from_text(const QString &csv_text, QString *error);
    // `utf8`: the file's bytes, already checked to be valid UTF-8.
    bool load_from_utf8(const QByteArray &utf8, QString *error);

    // The lemma of `word`, or `word` itself when the map has none. Applied
    // once: a lemma is not looked up again.
    QString lemma(const QString &word) const;
    // The lemma of a UTF-8 word, or nothing when the map has none.
    std::optional<std::string_view> find(const char *word, std::size_t size) const
    {
        return find(word, size, hash(word, size));
    }
    // The same in two steps, for a loop over many words: prefetch() asks
    // for a word's slot some words ahead of the find() that reads it, so
    // that the memory waits of several words overlap.
    static std::uint32_t hash(const char *word, std::size_t size) { return hash_bytes(word, size); }
    void prefetch(std::uint32_t hash) const;
    // Further steps ahead, each once the one before has had time to arrive:
    // the entry of the word's first slot, then that entry's form and lemma.
    void prefetch_entry(std::uint32_t hash) const;
    void prefetch_strings(std::uint32_t hash) const;
    std::optional<std::string_view> find(const char *word, std::size_t size,
                                         std::uint32_t hash) const;
    int size() const { return static_cast<int>(m_entry_count); }
    // Whether the last load used the ready-made table.
    bool is_mapped() const { return m_mapped != nullptr; }

    // One form: where its bytes and its lemma's bytes stand in the string
    // buffer. The ready-made file stores exactly these, little-endian.
    struct Entry
    {
        std::uint32_t form_offset;
        std::uint32_t form_size;
        std::uint32_t lemma_offset;
        std::uint32_t lemma_size;
    };

private:
    bool load_file(const QString &path, QString *error);
    bool apply_corrections(QString *error);
    bool use_binary(const QString &binary, const char *csv, qint64 csv_size);
    void insert(const std::string &form, const std::string &lemma);
    // The entry in the first slot a lookup of this hash reads, or -1: the
    // one to fetch ahead.
    int first_entry(std::uint32_t hash) const;
    const Entry *entries() const { return m_mapped ? m_map_entries : m_entries.data(); }
    const char *strings() const { return m_mapped ? m_map_strings : m_strings.data(); }

    // Built from the CSV, the table lives in these three:
    std::string m_strings;
    std::vector<Entry> m_entries;
    HashIndex m_index; // the entries by their forms
    // From the ready-made file: views into its mapping, which m_mapped owns.
    // Its slots hold 1 + the number of an entry, 0 where empty.
    std::unique_ptr<QFile> m_mapped;
    const std::uint32_t *m_map_slots = nullptr;
    const Entry *m_map_entries = nullptr;
    const char *m_map_strings = nullptr;
    std::size_t m_slot_count = 0; // of the ready-made table
    std::size_t m_entry_count = 0;
};

// Replaces every word by its lemma, reading the map from its file anew, and
// reports (i, n, 1) at every position i that is a multiple of 10. Returns
// false, with a reason, when the map cannot be read or `stop` says stop.
bool get_orinal_word_list(const QStringList &words, const ProgressFn &progress, QStringList *lemmas,
                          QString *error, const StopFn &stop = StopFn());
