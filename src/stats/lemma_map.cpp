#include "stats/lemma_map.h"

#include "common/prefetch.h"
#include "common/resource_path.h"
#include "formats/text_decoding.h"
#include "stats/csv_reader.h"
#include "stats/lemma_corrections.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <zlib.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

LemmaMap::LemmaMap() = default;
LemmaMap::~LemmaMap() = default;
LemmaMap::LemmaMap(LemmaMap &&other) noexcept = default;
LemmaMap &LemmaMap::operator=(LemmaMap &&other) noexcept = default;

QString LemmaMap::default_path()
{
    return resource_path(QStringLiteral("./data/lemma.en.r2a.csv"));
}

std::shared_ptr<const LemmaMap> LemmaMap::given_or_loaded(std::shared_ptr<const LemmaMap> given,
                                                          const QString &path, QString *error)
{
    if (given)
        return given;
    auto own = std::make_shared<LemmaMap>();
    if (!own->load(path.isEmpty() ? default_path() : path, error))
        return nullptr;
    return own;
}

QString LemmaMap::binary_path(const QString &csv_path)
{
    // "x.csv" gives "x.bin". The test is case-sensitive and other names keep their ending, so
    // "x.CSV" gives "x.CSV.bin".
    QString path = csv_path;
    if (path.endsWith(QLatin1String(".csv")))
        path.chop(4);
    return path + QLatin1String(".bin");
}

namespace {

// Whether a stored form equals the word looked up: forms are short, so
// compared inline eight bytes at a time rather than through a call.
bool same_form(const char *form, const char *word, std::size_t size)
{
    // The strings are packed without alignment, so the words are loaded with memcpy. An 11-byte
    // form takes one step here and three single bytes below.
    for (; size >= 8; form += 8, word += 8, size -= 8) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, form, 8);
        std::memcpy(&b, word, 8);
        if (a != b)
            return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (form[i] != word[i])
            return false;
    }
    return true;
}

bool is_valid_utf8(const char *data, qint64 size)
{
    bool invalid = false;
    // A valid prefix that ends before the data does counts as not valid, even when `invalid` stays
    // false.
    return text_decoding::valid_utf8_prefix(data, size, &invalid) == size && !invalid;
}

// Maps all pages of a file mapping in one call, where the system offers
// it, instead of one fault per few pages as the table is first read.
// `bytes` is the start of a whole-file mapping.
void map_pages_now(const uchar *bytes, qint64 size)
{
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    (void)madvise(const_cast<uchar *>(bytes), static_cast<std::size_t>(size), MADV_POPULATE_READ);
#else
    Q_UNUSED(bytes);
    Q_UNUSED(size);
#endif
}

// The ready-made table's header; see tools/build_data.py.
constexpr char kBinaryMagic[8] = {'L', 'X', 'L', 'E', 'M', 'M', 'A', '2'};
// The last field, the string size, takes bytes 28 to 31, so the slots start at 32, aligned for
// 32-bit reads.
constexpr qint64 kBinaryHeaderSize = 32;

} // namespace

bool LemmaMap::use_binary(const QString &binary, const char *csv, qint64 csv_size)
{
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    Q_UNUSED(binary);
    Q_UNUSED(csv);
    Q_UNUSED(csv_size);
    return false; // the entries are stored little-endian and read in place
#else
    auto file = std::make_unique<QFile>(binary);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file->size();
    if (size < kBinaryHeaderSize)
        return false;
    const uchar *bytes = file->map(0, size);
    if (!bytes)
        return false;
    map_pages_now(bytes, size);
    if (std::memcmp(bytes, kBinaryMagic, sizeof kBinaryMagic) != 0)
        return false;
    const auto u32 = [bytes](int at) { return qFromLittleEndian<quint32>(bytes + at); };
    const quint64 made_from_size = qFromLittleEndian<quint64>(bytes + 8);
    const quint32 made_from_crc = u32(16);
    const quint64 entry_count = u32(20);
    const quint64 slot_count = u32(24);
    const quint64 string_size = u32(28);
    // Made from another CSV: the CSV wins.
    if (made_from_size != quint64(csv_size) ||
        made_from_crc != crc32_z(0, reinterpret_cast<const Bytef *>(csv), std::size_t(csv_size)))
        return false;
    // A damaged file is not searched: the sizes must describe this file
    // exactly, every slot and entry must point inside it, and at least one
    // slot must be empty so that a probe ends.
    if (slot_count == 0 || (slot_count & (slot_count - 1)) != 0 || entry_count >= slot_count ||
        quint64(size) !=
            quint64(kBinaryHeaderSize) + 4 * slot_count + sizeof(Entry) * entry_count + string_size)
        return false;
    const auto *table = reinterpret_cast<const std::uint32_t *>(bytes + kBinaryHeaderSize);
    const auto *entries = reinterpret_cast<const Entry *>(table + slot_count);
    quint64 used = 0;
    for (quint64 i = 0; i < slot_count; ++i) {
        if (table[i] > entry_count)
            return false;
        used += table[i] != 0;
    }
    if (used != entry_count)
        return false;
    for (quint64 i = 0; i < entry_count; ++i) {
        const Entry &e = entries[i];
        if (quint64(e.form_offset) + e.form_size > string_size ||
            quint64(e.lemma_offset) + e.lemma_size > string_size)
            return false;
    }
    m_map_slots = table;
    m_map_entries = entries;
    m_map_strings = reinterpret_cast<const char *>(entries + entry_count);
    m_slot_count = std::size_t(slot_count);
    m_entry_count = std::size_t(entry_count);
    m_mapped = std::move(file);
    return true;
#endif
}

bool LemmaMap::load(const QString &path, QString *error)
{
    return load_file(path, error) && apply_corrections(error);
}

bool LemmaMap::apply_corrections(QString *error)
{
    // Only a stat when there are none: the count's own cost stays as it was.
    if (!QFileInfo::exists(lemma_corrections::file()))
        return true;
    std::vector<lemma_corrections::Correction> corrections;
    QString reason;
    if (!lemma_corrections::read(&corrections, &reason)) {
        if (error)
            *error = reason;
        *this = LemmaMap();
        return false;
    }
    if (corrections.empty())
        return true;
    // The mapped table is read-only: its entries move into a table of our own.
    if (m_mapped) {
        const char *const text = m_map_strings;
        LemmaMap own;
        own.m_entries.reserve(m_entry_count + corrections.size());
        own.m_index.reserve(m_entry_count + corrections.size());
        for (std::size_t i = 0; i < m_entry_count; ++i) {
            const Entry &e = m_map_entries[i];
            own.insert(std::string(text + e.form_offset, e.form_size),
                       std::string(text + e.lemma_offset, e.lemma_size));
        }
        *this = std::move(own);
    }
    for (const lemma_corrections::Correction &c : corrections)
        insert(c.form, c.lemma);
    return true;
}

bool LemmaMap::load_file(const QString &path, QString *error)
{
    *this = LemmaMap();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("cannot read the lemma map %1: %2").arg(path, file.errorString());
        return false;
    }
    // Mapped rather than copied; read where mapping is not possible.
    const qint64 mapped_size = file.size();
    const uchar *mapped = mapped_size > 0 ? file.map(0, mapped_size) : nullptr;
    QByteArray bytes;
    if (mapped) {
        map_pages_now(mapped, mapped_size);
        bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped),
                                        static_cast<int>(mapped_size));
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("cannot read the lemma map %1: %2")
                             .arg(path, file.errorString());
            return false;
        }
    }
    if (use_binary(binary_path(path), bytes.constData(), bytes.size()))
        return true;
    if (!is_valid_utf8(bytes.constData(), bytes.size())) {
        if (error)
            *error = QStringLiteral("the lemma map %1 is not valid UTF-8").arg(path);
        return false;
    }
    if (!load_from_utf8(bytes, error)) {
        if (error)
            *error += QStringLiteral(" (%1)").arg(path);
        return false;
    }
    return true;
}

bool LemmaMap::load_from_text(const QString &csv_text, QString *error)
{
    // The temporary bytes may go after the call, as the map keeps copies.
    return load_from_utf8(csv_text.toUtf8(), error);
}

bool LemmaMap::load_from_utf8(const QByteArray &utf8, QString *error)
{
    *this = LemmaMap();
    const char *data = utf8.constData();
    qint64 size = utf8.size();
    // A byte-order mark is no part of the first column's name.
    if (utf8.startsWith("\xEF\xBB\xBF")) {
        data += 3;
        size -= 3;
    }
    m_strings.reserve(static_cast<std::size_t>(size));
    // About one pair per line: size the table once instead of growing it.
    const auto lines = static_cast<std::size_t>(std::count(data, data + size, '\n'));
    m_entries.reserve(lines + 1);
    m_index.reserve(lines + 1);

    bool header_seen = false;
    std::size_t form_column = 0;
    std::size_t lemma_column = 0;
    bool columns_found = false;
    const int unclosed_line =
        csv::for_each_record(data, size, [&](const std::vector<std::string> &fields) {
            if (!header_seen) {
                header_seen = true;
                const auto column = [&](const char *name) {
                    return std::find(fields.cbegin(), fields.cend(), name) - fields.cbegin();
                };
                form_column = static_cast<std::size_t>(column("after_word"));
                lemma_column = static_cast<std::size_t>(column("real_word"));
                columns_found = form_column < fields.size() && lemma_column < fields.size();
                return;
            }
            if (!columns_found)
                return;
            if (fields.size() <= std::max(form_column, lemma_column))
                return; // a short record names no pair
            insert(fields[form_column], fields[lemma_column]);
        });
    if (unclosed_line > 0) {
        if (error)
            *error = QStringLiteral("the lemma map has a quoted field in line %1 that is never "
                                    "closed")
                         .arg(unclosed_line);
        *this = LemmaMap();
        return false;
    }
    if (!header_seen) {
        if (error)
            *error = QStringLiteral("the lemma map has no header");
        return false;
    }
    if (!columns_found) {
        if (error)
            *error = QStringLiteral("the lemma map lacks the after_word or real_word column");
        *this = LemmaMap();
        return false;
    }
    return true;
}

void LemmaMap::insert(const std::string &form, const std::string &lemma)
{
    const int e = m_index.insert(hash_bytes(form.data(), form.size()), [&](int known) {
        const Entry &entry = m_entries[static_cast<std::size_t>(known)];
        return entry.form_size == form.size() &&
               m_strings.compare(entry.form_offset, entry.form_size, form) == 0;
    });
    if (static_cast<std::size_t>(e) == m_entries.size()) {
        Entry entry{};
        entry.form_offset = static_cast<std::uint32_t>(m_strings.size());
        entry.form_size = static_cast<std::uint32_t>(form.size());
        m_strings.append(form);
        m_entries.push_back(entry);
        m_entry_count = m_entries.size();
    }
    // The last record of a form wins.
    Entry &entry = m_entries[static_cast<std::size_t>(e)];
    entry.lemma_offset = static_cast<std::uint32_t>(m_strings.size());
    entry.lemma_size = static_cast<std::uint32_t>(lemma.size());
    m_strings.append(lemma);
}

int LemmaMap::first_entry(std::uint32_t hash) const
{
    if (!m_mapped)
        return m_index.first_number(hash);
    return static_cast<int>(m_map_slots[hash & (m_slot_count - 1)]) - 1;
}

void LemmaMap::prefetch(std::uint32_t hash) const
{
    if (m_mapped)
        prefetch_line(m_map_slots + (hash & (m_slot_count - 1)));
    else
        m_index.prefetch(hash);
}

void LemmaMap::prefetch_entry(std::uint32_t hash) const
{
    const int e = first_entry(hash);
    if (e >= 0)
        prefetch_line(entries() + e);
}

void LemmaMap::prefetch_strings(std::uint32_t hash) const
{
    const int e = first_entry(hash);
    if (e < 0)
        return;
    const Entry &entry = entries()[e];
    prefetch_line(strings() + entry.form_offset);
    prefetch_line(strings() + entry.lemma_offset);
}

std::optional<std::string_view> LemmaMap::find(const char *word, std::size_t size,
                                               std::uint32_t hash) const
{
    const Entry *all = entries();
    const char *text = strings();
    const auto same = [&](int e) {
        return all[e].form_size == size && same_form(text + all[e].form_offset, word, size);
    };
    int e = -1;
    if (!m_mapped) {
        e = m_index.find(hash, same);
    } else {
        // The ready-made table's slots hold 1 + an entry's number, 0 where
        // empty; it has an empty slot, so a probe ends.
        const std::size_t mask = m_slot_count - 1;
        for (std::size_t i = hash & mask; m_map_slots[i] != 0; i = (i + 1) & mask) {
            if (same(static_cast<int>(m_map_slots[i]) - 1)) {
                e = static_cast<int>(m_map_slots[i]) - 1;
                break;
            }
        }
    }
    if (e < 0)
        return std::nullopt;
    return std::string_view(text + all[e].lemma_offset, all[e].lemma_size);
}

// A word without an entry comes back unchanged. Bytes are compared exactly, so case matters.
QString LemmaMap::lemma(const QString &word) const
{
    const QByteArray utf8 = word.toUtf8();
    const std::optional<std::string_view> found =
        find(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return found ? QString::fromUtf8(found->data(), static_cast<int>(found->size())) : word;
}

// Gives one lemma per word, in the same order. If the map cannot be loaded, `lemmas` is left
// untouched; after a stop it holds the words done so far.
bool get_orinal_word_list(const QStringList &words, const ProgressFn &progress, QStringList *lemmas,
                          QString *error, const StopFn &stop)
{
    LemmaMap map;
    if (!map.load(LemmaMap::default_path(), error))
        return false;
    const int n = words.size();
    lemmas->clear();
    lemmas->reserve(n);
    for (int i = 0; i < n; ++i) {
        // The stop request is asked at words 0, 4096, 8192 and so on, which keeps its cost out of
        // most rounds.
        if ((i & 0xFFF) == 0 && stop_requested(stop)) {
            if (error)
                *error = QStringLiteral("stopped");
            return false;
        }
        lemmas->append(map.lemma(words.at(i)));
        // Reports the index just done, so 25 words end with a report of 20, not 25.
        if (i % 10 == 0 && progress)
            progress(i, n, 1);
    }
    return true;
}
