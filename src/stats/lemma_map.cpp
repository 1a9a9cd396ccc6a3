#include "stats/lemma_map.h"

#include "common/resource_path.h"
#include "formats/text_decoding.h"
#include "stats/csv_reader.h"

#include <QFile>
#include <algorithm>

QString LemmaMap::default_path()
{
    return resource_path(QStringLiteral("./data/lemma.en.r2a.csv"));
}

namespace {

std::uint32_t hash_bytes(const char *data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 16777619u;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    return h;
}

bool is_valid_utf8(const QByteArray &bytes)
{
    bool invalid = false;
    return text_decoding::valid_utf8_prefix(bytes.constData(), bytes.size(), &invalid) ==
               bytes.size() &&
           !invalid;
}

} // namespace

bool LemmaMap::load(const QString &path, QString *error)
{
    *this = LemmaMap();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("cannot read the lemma map %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (!is_valid_utf8(bytes)) {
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
    m_forms.reserve(static_cast<std::size_t>(size));
    // About one pair per line: size the table once instead of growing it.
    const auto lines = static_cast<std::size_t>(std::count(data, data + size, '\n'));
    m_pairs.reserve(lines + 1);
    std::size_t table_size = 1024;
    while (table_size < 2 * (lines + 1))
        table_size *= 2;
    m_slots.assign(table_size, -1);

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
    const std::uint32_t hash = hash_bytes(form.data(), form.size());
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const int slot = m_slots[i];
        if (slot < 0) {
            m_slots[i] = static_cast<int>(m_pairs.size());
            m_pairs.push_back(
                Pair{m_forms.size(), static_cast<std::uint32_t>(form.size()), hash, lemma});
            m_forms.append(form);
            if (m_pairs.size() * 2 > m_slots.size())
                grow();
            return;
        }
        Pair &pair = m_pairs[static_cast<std::size_t>(slot)];
        if (pair.hash == hash && pair.form_size == form.size() &&
            m_forms.compare(pair.form_offset, pair.form_size, form) == 0) {
            pair.lemma = lemma; // the last record of a form wins
            return;
        }
    }
}

void LemmaMap::grow()
{
    std::vector<int> larger(m_slots.size() * 2, -1);
    const std::size_t mask = larger.size() - 1;
    for (std::size_t p = 0; p < m_pairs.size(); ++p) {
        std::size_t i = m_pairs[p].hash & mask;
        while (larger[i] >= 0)
            i = (i + 1) & mask;
        larger[i] = static_cast<int>(p);
    }
    m_slots.swap(larger);
}

const std::string *LemmaMap::find(const char *word, std::size_t size) const
{
    if (m_slots.empty())
        return nullptr;
    const std::uint32_t hash = hash_bytes(word, size);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const int slot = m_slots[i];
        if (slot < 0)
            return nullptr;
        const Pair &pair = m_pairs[static_cast<std::size_t>(slot)];
        if (pair.hash == hash && pair.form_size == size &&
            m_forms.compare(pair.form_offset, pair.form_size, word, size) == 0)
            return &pair.lemma;
    }
}

QString LemmaMap::lemma(const QString &word) const
{
    const QByteArray utf8 = word.toUtf8();
    const std::string *found = find(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return found ? QString::fromStdString(*found) : word;
}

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
        if ((i & 0xFFF) == 0 && stop_requested(stop)) {
            if (error)
                *error = QStringLiteral("stopped");
            return false;
        }
        lemmas->append(map.lemma(words.at(i)));
        if (i % 10 == 0 && progress)
            progress(i, n, 1);
    }
    return true;
}
