#include "profile/vocabulary_profile.h"

#include "common/hash_index.h"
#include "common/settings.h"
#include "profile/name_forms.h"
#include "profile/rank_table.h"
#include "stats/dictionary.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <climits>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace profile {
namespace {

const char *const kLevelNames[kLevelCount] = {"中考", "高考", "四级", "六级",
                                              "考研", "托福", "雅思", "GRE"};
const char *const kLevelTags[kLevelCount] = {"zk", "gk", "cet4", "cet6",
                                             "ky", "toefl", "ielts", "gre"};

// Word tokens split "don't" into "don" and "t", "we'll" into "we" and "ll".
bool is_contraction_piece(const QString &word)
{
    static const QSet<QString> pieces = {
        QStringLiteral("s"),  QStringLiteral("t"),  QStringLiteral("d"),  QStringLiteral("m"),
        QStringLiteral("ll"), QStringLiteral("ve"), QStringLiteral("re")};
    return pieces.contains(word);
}

const QHash<QString, QString> &negation_stems()
{
    static const QHash<QString, QString> stems = {
        {QStringLiteral("don"), QStringLiteral("do")},
        {QStringLiteral("doesn"), QStringLiteral("do")},
        {QStringLiteral("didn"), QStringLiteral("do")},
        {QStringLiteral("isn"), QStringLiteral("be")},
        {QStringLiteral("aren"), QStringLiteral("be")},
        {QStringLiteral("wasn"), QStringLiteral("be")},
        {QStringLiteral("weren"), QStringLiteral("be")},
        {QStringLiteral("haven"), QStringLiteral("have")},
        {QStringLiteral("hasn"), QStringLiteral("have")},
        {QStringLiteral("hadn"), QStringLiteral("have")},
        {QStringLiteral("couldn"), QStringLiteral("could")},
        {QStringLiteral("wouldn"), QStringLiteral("would")},
        {QStringLiteral("shouldn"), QStringLiteral("should")},
        {QStringLiteral("mustn"), QStringLiteral("must")},
        {QStringLiteral("needn"), QStringLiteral("need")},
    };
    return stems;
}

int rank_band(int rank)
{
    if (rank < 1 || rank > kBandCount * kBandSize)
        return kBandCount;
    return (rank - 1) / kBandSize;
}

} // namespace

QString level_name(int level)
{
    return level >= 0 && level < kLevelCount ? QString::fromUtf8(kLevelNames[level]) : QString();
}

int level_index(const QString &name)
{
    for (int i = 0; i < kLevelCount; ++i) {
        if (name == QString::fromUtf8(kLevelNames[i]) ||
            name.compare(QLatin1String(kLevelTags[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString band_label(int band)
{
    if (band >= kBandCount)
        return QStringLiteral("off-list");
    return QStringLiteral("%1-%2").arg(band * kBandSize + 1).arg((band + 1) * kBandSize);
}

QStringList running_words(const TokenList &tokens)
{
    Q_ASSERT(tokens.has_order());
    // Decided once per distinct word: 0 keep, 1 drop, 2 negation stem.
    QVector<char> kind(tokens.words.size(), 0);
    int t_id = -1;
    for (int i = 0; i < tokens.words.size(); ++i) {
        const QString &word = tokens.words.at(i);
        if (word == QLatin1String("t"))
            t_id = i;
        if (is_contraction_piece(word))
            kind[i] = 1;
        else if (negation_stems().contains(word))
            kind[i] = 2;
    }
    QStringList out;
    out.reserve(tokens.size());
    const int n = tokens.size();
    for (int i = 0; i < n; ++i) {
        const int id = tokens.ids.at(i);
        if (kind.at(id) == 1)
            continue;
        const QString &word = tokens.words.at(id);
        if (kind.at(id) == 2 && i + 1 < n && tokens.ids.at(i + 1) == t_id)
            out.append(negation_stems().value(word));
        else
            out.append(word);
    }
    return out;
}

bool drops_as_contraction(const QString &word)
{
    return is_contraction_piece(word);
}

QString negation_stem_verb(const QString &word)
{
    return negation_stems().value(word);
}

bool add_known_set(const QString &set_name, KnownSet *set, QString *error)
{
    if (set_name == QLatin1String("syllabus")) {
        set->use_syllabus = true;
        return true;
    }
    if (set_name == QLatin1String("mine")) {
        set->use_mine = true;
        return true;
    }
    if (set_name.startsWith(QLatin1String("level:"))) {
        const int level = level_index(set_name.mid(6));
        if (level < 0) {
            *error = QStringLiteral("unknown level in %1 (give one of 中考 高考 四级 六级 考研 "
                                    "托福 雅思 GRE)")
                         .arg(set_name);
            return false;
        }
        set->level = std::max(set->level, level);
        return true;
    }
    if (set_name.startsWith(QLatin1String("top:"))) {
        bool ok = false;
        const int top = set_name.mid(4).toInt(&ok);
        if (!ok || top < 1) {
            *error = QStringLiteral("top needs a positive whole number: %1").arg(set_name);
            return false;
        }
        set->top = std::max(set->top, top);
        return true;
    }
    *error = QStringLiteral("unknown known set %1 (give level:NAME, top:N, syllabus or mine)")
                 .arg(set_name);
    return false;
}

double VocabularyProfile::share(int running) const
{
    return running_words > 0 ? 100.0 * running / running_words : 0.0;
}

double VocabularyProfile::lemma_share(int lemmas) const
{
    return distinct_lemmas > 0 ? 100.0 * lemmas / distinct_lemmas : 0.0;
}

int VocabularyProfile::next_until(double percent) const
{
    for (int i = 0; i < next.size(); ++i) {
        if (share(next.at(i).covered_after) >= percent)
            return i + 1;
    }
    return next.size();
}

QString percent_text(double value)
{
    return QString::number(value, 'f', 2);
}

struct WordFacts::Impl
{
    QString path;
    RankTable table;
    bool table_tried = false;
    SqliteDatabase db;
    SqliteStatement ranks;
    SqliteStatement meanings;

    bool use_table()
    {
        if (!table_tried) {
            table_tried = true;
            QString why;
            const QString table_path = RankTable::path_for(path);
            if (!table.load(table_path, path, &why) && QFileInfo::exists(table_path))
                qInfo().noquote() << "reading wordranks through SQLite:" << why;
        }
        return table.is_loaded();
    }
};

WordFacts::WordFacts(QString path) : m_impl(new Impl)
{
    m_impl->path = path.isEmpty() ? SmallDictionary::default_path() : std::move(path);
}

WordFacts::~WordFacts()
{
    delete m_impl;
}

bool WordFacts::open(QString *error)
{
    if (m_impl->db.is_open())
        return true;
    QString reason;
    // Ranks looked up here touch a good part of the file: map it rather than
    // read it page by page. With the rank table at hand only the meanings of
    // a few lemmas are looked up here, which a mapping would not repay.
    const bool need_ranks = !m_impl->use_table();
    if (!m_impl->db.open_read_only(m_impl->path, &reason) ||
        (need_ranks && !m_impl->db.exec("PRAGMA mmap_size = 1073741824", &reason)) ||
        !m_impl->db.exec("BEGIN", &reason) ||
        (need_ranks &&
         !m_impl->ranks.prepare(m_impl->db,
                                QStringLiteral("SELECT tags, bnc, frq FROM wordranks WHERE word = ?"),
                                &reason)) ||
        !m_impl->meanings.prepare(
            m_impl->db, QStringLiteral("SELECT meaning FROM englishwords WHERE word = ?"),
            &reason)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_impl->path, reason);
        m_impl->ranks.finalize();
        m_impl->meanings.finalize();
        m_impl->db.close();
        return false;
    }
    return true;
}

bool WordFacts::uses_rank_table()
{
    return m_impl->use_table();
}

bool WordFacts::facts(const QString &lemma, LemmaFacts *facts, QString *error)
{
    const QByteArray utf8 = lemma.toUtf8();
    return this->facts(utf8.constData(), utf8.size(), facts, error);
}

namespace {

void set_table_facts(const RankTable::Row &row, LemmaFacts *facts)
{
    facts->levels = row.levels;
    for (int level = 0; level < kLevelCount; ++level) {
        if (row.levels & (1u << level)) {
            facts->level = level;
            break;
        }
    }
    facts->rank = row.frq != 0 ? row.frq : row.bnc;
}

} // namespace

bool WordFacts::facts(const std::vector<std::string_view> &lemmas, std::vector<LemmaFacts> *facts,
                      QString *error)
{
    facts->assign(lemmas.size(), LemmaFacts());
    if (!m_impl->use_table()) {
        for (std::size_t i = 0; i < lemmas.size(); ++i) {
            if (!this->facts(lemmas[i].data(), int(lemmas[i].size()), &(*facts)[i], error))
                return false;
        }
        return true;
    }
    std::vector<RankTable::Row> rows(lemmas.size());
    std::unique_ptr<bool[]> found(new bool[lemmas.size()]);
    m_impl->table.find_many(lemmas.data(), lemmas.size(), rows.data(), found.get());
    for (std::size_t i = 0; i < lemmas.size(); ++i) {
        if (found[i])
            set_table_facts(rows[i], &(*facts)[i]);
    }
    return true;
}

bool WordFacts::facts(const char *lemma, int size, LemmaFacts *facts, QString *error)
{
    *facts = LemmaFacts();
    qint64 bnc = 0;
    qint64 frq = 0;
    if (m_impl->use_table()) {
        RankTable::Row row;
        if (m_impl->table.find(lemma, std::size_t(size), &row))
            set_table_facts(row, facts);
        return true;
    } else {
        if (!open(error) || !m_impl->ranks.reset_and_bind_utf8(1, lemma, size, error))
            return false;
        const SqliteStatement::Step step = m_impl->ranks.step(error);
        QString tags;
        if (step == SqliteStatement::Step::Row) {
            bnc = m_impl->ranks.column_int64(1);
            frq = m_impl->ranks.column_int64(2);
            tags = m_impl->ranks.column_text(0);
        }
        m_impl->ranks.clear_bindings(); // the bytes are the caller's
        if (step == SqliteStatement::Step::Error)
            return false;
        if (step == SqliteStatement::Step::Done)
            return true;
        for (const QStringRef &tag : tags.splitRef(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int level = level_index(tag.toString());
            if (level < 0)
                continue;
            facts->levels |= static_cast<quint8>(1u << level);
            if (facts->level < 0 || level < facts->level)
                facts->level = level;
        }
    }
    const qint64 rank = frq > 0 ? frq : bnc;
    facts->rank = rank > 0 && rank <= INT_MAX ? static_cast<int>(rank) : 0;
    return true;
}

bool WordFacts::meaning(const QString &lemma, QString *meaning, QString *error)
{
    meaning->clear();
    if (!open(error) || !m_impl->meanings.reset_and_bind_text(1, lemma, error))
        return false;
    switch (m_impl->meanings.step(error)) {
    case SqliteStatement::Step::Error:
        return false;
    case SqliteStatement::Step::Done:
        return true;
    case SqliteStatement::Step::Row:
        *meaning = m_impl->meanings.column_text(0);
        return true;
    }
    return true;
}

bool count_meaning(const QString &word, const QString &mean, const QString &collins,
                   const QString &dagang, CountMeaning *out)
{
    // A word the built-in dictionary lacks shows its not-found text with
    // "---" beside it; it has no meaning of its own.
    const QLatin1String dash3("---");
    if (collins == dash3 && dagang == dash3 &&
        mean == QStringLiteral("牛津词典查无此词") + settings::dict_notfound_note()) {
        out->word = word;
        out->meaning.clear();
        return true;
    }
    if (collins != QLatin1String("-") || dagang != QLatin1String("-"))
        return false;
    out->word = word;
    out->meaning = mean;
    return true;
}

bool make_profile(const QString &text, const ProfileInput &input, VocabularyProfile *profile,
                  QString *error)
{
    if (!input.names_known)
        return make_profile(tokenize(text), input, profile, error);
    ProfileInput with_names = input;
    with_names.name_forms = find_name_forms(text);
    return make_profile(tokenize(text), with_names, profile, error);
}

namespace {

using Bytes = std::string_view;

// The negation stems and their verbs, as bytes (see negation_stems()).
const std::pair<Bytes, Bytes> kNegationStems[] = {
    {"don", "do"},       {"doesn", "do"},      {"didn", "do"},     {"isn", "be"},
    {"aren", "be"},      {"wasn", "be"},       {"weren", "be"},    {"haven", "have"},
    {"hasn", "have"},    {"hadn", "have"},     {"couldn", "could"}, {"wouldn", "would"},
    {"shouldn", "should"}, {"mustn", "must"},  {"needn", "need"},
};

bool is_contraction_piece(Bytes word)
{
    if (word.size() == 1)
        return word[0] == 's' || word[0] == 't' || word[0] == 'd' || word[0] == 'm';
    return word == "ll" || word == "ve" || word == "re";
}

// The verb of a negation stem; empty when `word` is none.
Bytes negation_verb(Bytes word)
{
    if (word.size() < 3 || word.back() != 'n')
        return Bytes();
    for (const auto &stem : kNegationStems) {
        if (stem.first == word)
            return stem.second;
    }
    return Bytes();
}

// The UTF-8 bytes of every word in one buffer: word i is
// bytes[at[i], at[i + 1]). Tokens are mostly ASCII: those are copied
// directly.
void utf8_words(const QStringList &words, std::string *bytes, std::vector<std::size_t> *at)
{
    at->assign(std::size_t(words.size()) + 1, 0);
    std::size_t total = 0;
    for (const QString &word : words)
        total += std::size_t(word.size());
    bytes->clear();
    bytes->reserve(total);
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        const QChar *chars = word.constData();
        const int n = word.size();
        int ascii = 0;
        while (ascii < n && chars[ascii].unicode() < 0x80)
            ++ascii;
        if (ascii == n) {
            for (int c = 0; c < n; ++c)
                bytes->push_back(static_cast<char>(chars[c].unicode()));
        } else {
            const QByteArray utf8 = word.toUtf8();
            bytes->append(utf8.constData(), std::size_t(utf8.size()));
        }
        (*at)[std::size_t(i) + 1] = bytes->size();
    }
}

// The lemmas to learn next by their text, for matching the many rows of a
// count against the few of them: a row that is none of them costs a hash
// and a probe.
class NextIndex
{
public:
    explicit NextIndex(const QVector<NextRow> &next)
        : m_next(next), m_index(std::size_t(next.size()))
    {
        // Entries come in order: a lemma keeps its first.
        for (int k = 0; k < next.size(); ++k) {
            const int first = m_index.insert(hash_of(next.at(k).lemma), [&](int known) {
                return m_next.at(m_first.at(known)).lemma == next.at(k).lemma;
            });
            if (first == m_first.size())
                m_first.append(k);
        }
    }
    // The first entry of `next` with this lemma; -1 when none has it.
    int find(const QString &lemma) const
    {
        const int found = m_index.find(
            hash_of(lemma), [&](int known) { return m_next.at(m_first.at(known)).lemma == lemma; });
        return found < 0 ? -1 : m_first.at(found);
    }

private:
    static std::uint32_t hash_of(const QString &text)
    {
        return hash_bytes(text.constData(), std::size_t(text.size()) * sizeof(QChar));
    }
    const QVector<NextRow> &m_next;
    HashIndex m_index;
    QVector<int> m_first; // per lemma in the index: its first entry in m_next
};

QString to_qstring(Bytes bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

// Works on the distinct words alone, as UTF-8 bytes. A word's tokens split
// into those followed by the token "t" (for a negation stem: its verb) and
// the rest, each part with the token index of its first occurrence; a
// lemma's first running word is the earliest first occurrence among its
// parts, since running words keep the order of the tokens they come from.
bool make_profile(const TokenList &tokens, const ProfileInput &input, VocabularyProfile *profile,
                  QString *error)
{
    *profile = VocabularyProfile();
    const int distinct = tokens.words.size();
    if (tokens.counts.size() != distinct || tokens.followed_by_t.size() != distinct ||
        tokens.first_followed_by_t.size() != distinct ||
        tokens.first_not_followed_by_t.size() != distinct) {
        *error = QStringLiteral("the tokens lack what follows each word");
        return false;
    }
    // The lemma of every word: the count's when they belong to these tokens
    // and to the lemmatization asked for, otherwise found here the same way.
    std::shared_ptr<const WordLemmas> word_lemmas = input.word_lemmas;
    if (!word_lemmas || word_lemmas->word_count() != distinct ||
        bool(word_lemmas->map()) != input.lemmatize) {
        std::shared_ptr<const LemmaMap> map;
        if (input.lemmatize) {
            map = LemmaMap::given_or_loaded(input.lemma_map, input.lemma_map_path, error);
            if (!map)
                return false;
        }
        word_lemmas = std::make_shared<const WordLemmas>(tokens, std::move(map));
    }
    const LemmaMap *map = word_lemmas->map().get();
    // Every lemma is a view into the map, the word lemmas or the verbs
    // above, all of which outlive it.
    const auto lemma_of = [&](Bytes word) {
        if (map) {
            if (const auto found = map->find(word.data(), word.size()))
                return *found;
        }
        return word;
    };

    // Running words summed per lemma number: the words' lemmas first, then
    // the n't verbs whose lemma no word has.
    const int word_lemma_count = word_lemmas->lemma_count();
    std::vector<Bytes> verb_lemmas;
    const auto verb_lemma = [&](Bytes verb) {
        const Bytes lemma = lemma_of(verb);
        const int id = word_lemmas->find(lemma);
        if (id >= 0)
            return id;
        const auto at = std::find(verb_lemmas.begin(), verb_lemmas.end(), lemma);
        if (at != verb_lemmas.end())
            return word_lemma_count + int(at - verb_lemmas.begin());
        verb_lemmas.push_back(lemma);
        return word_lemma_count + int(verb_lemmas.size()) - 1;
    };
    std::string word_bytes;
    std::vector<std::size_t> word_at;
    const bool have_letters = tokens.has_letters();
    if (!have_letters)
        utf8_words(tokens.words, &word_bytes, &word_at);
    // Slots for the verbs too (at most one per negation stem), then one for
    // each name that occurs.
    const std::size_t name_base = std::size_t(word_lemma_count) + std::size(kNegationStems);
    std::vector<int> id_counts(name_base, 0);
    std::vector<qint64> id_first(name_base, std::numeric_limits<qint64>::max());
    std::vector<Bytes> name_words;
    const bool names_known = input.names_known && !input.name_forms.isEmpty();
    const auto name_id = [&](Bytes word) {
        if (!names_known ||
            !input.name_forms.contains(
                QByteArray::fromRawData(word.data(), static_cast<int>(word.size()))))
            return -1;
        name_words.push_back(word);
        id_counts.push_back(0);
        id_first.push_back(std::numeric_limits<qint64>::max());
        return int(id_counts.size()) - 1;
    };
    int running_count = 0;
    const auto add = [&](int id, int count, qint64 position) {
        id_counts[std::size_t(id)] += count;
        id_first[std::size_t(id)] = std::min(id_first[std::size_t(id)], position);
        running_count += count;
    };
    for (int d = 0; d < distinct; ++d) {
        const Bytes word = have_letters
                               ? tokens.letters_of(d)
                               : Bytes(word_bytes.data() + word_at[std::size_t(d)],
                                       word_at[std::size_t(d) + 1] - word_at[std::size_t(d)]);
        if (is_contraction_piece(word))
            continue;
        int rest = tokens.counts.at(d);
        const Bytes verb = negation_verb(word);
        // A name is its own lemma, whatever the map says of its form.
        const int name = name_id(word);
        const auto lemma_id = [&] { return name >= 0 ? name : word_lemmas->lemma_of(d); };
        if (!verb.empty() && tokens.followed_by_t.at(d) > 0) {
            add(verb_lemma(verb), tokens.followed_by_t.at(d), tokens.first_followed_by_t.at(d));
            rest -= tokens.followed_by_t.at(d);
            if (rest > 0)
                add(lemma_id(), rest, tokens.first_not_followed_by_t.at(d));
        } else if (rest > 0) {
            const qint64 before_t = tokens.first_followed_by_t.at(d);
            const qint64 other = tokens.first_not_followed_by_t.at(d);
            add(lemma_id(), rest,
                before_t < 0 ? other : other < 0 ? before_t : std::min(before_t, other));
        }
    }
    // The lemmas of running words; a lemma that only contraction pieces or
    // stems before "t" have is none.
    std::vector<Bytes> lemmas;
    QVector<int> counts;
    QVector<qint64> first;
    lemmas.reserve(std::size_t(word_lemma_count));
    counts.reserve(word_lemma_count);
    first.reserve(word_lemma_count);
    for (std::size_t id = 0; id < word_lemma_count + verb_lemmas.size(); ++id) {
        if (id_counts[id] == 0)
            continue;
        lemmas.push_back(int(id) < word_lemma_count ? word_lemmas->lemma(int(id))
                                                    : verb_lemmas[id - std::size_t(word_lemma_count)]);
        counts.append(id_counts[id]);
        first.append(id_first[id]);
    }
    // The names after the lemmas: they have no facts to look up.
    const int word_lemmas_used = static_cast<int>(lemmas.size());
    for (std::size_t k = 0; k < name_words.size(); ++k) {
        const std::size_t id = name_base + k;
        if (id_counts[id] == 0)
            continue;
        lemmas.push_back(name_words[k]);
        counts.append(id_counts[id]);
        first.append(id_first[id]);
    }
    const int lemma_count = static_cast<int>(lemmas.size());

    // The lemmas of the syllabus and the known-words list, united.
    QSet<QByteArray> listed;
    const auto add_listed = [&](const QStringList &entries) {
        for (const QString &entry : entries) {
            for (const QString &word : word_tokens(entry)) {
                const QByteArray utf8 = word.toUtf8();
                const Bytes lemma = lemma_of(Bytes(utf8.constData(), std::size_t(utf8.size())));
                listed.insert(QByteArray(lemma.data(), static_cast<int>(lemma.size())));
            }
        }
    };
    if (input.known.use_syllabus)
        add_listed(input.known.syllabus);
    if (input.known.use_mine)
        add_listed(input.known.mine);
    const auto on_list = [&](Bytes lemma) {
        return listed.contains(
            QByteArray::fromRawData(lemma.data(), static_cast<int>(lemma.size())));
    };

    WordFacts dictionary(input.dictionary_path);
    profile->running_words = running_count;
    profile->distinct_lemmas = lemma_count;
    profile->names_known = input.names_known;
    profile->bands.resize(kBandCount + 1);
    for (int b = 0; b <= kBandCount; ++b)
        profile->bands[b].label = band_label(b);
    profile->levels.resize(kLevelCount);
    for (int l = 0; l < kLevelCount; ++l)
        profile->levels[l].name = level_name(l);
    QVector<char> known(lemma_count, 0);
    QVector<int> order(word_lemmas_used);
    std::iota(order.begin(), order.end(), 0);
    // Through SQLite the lemmas are looked up in the order of the table's
    // key, so its pages are visited once each; the sums do not depend on
    // the order, and the rank table needs none.
    if (!dictionary.uses_rank_table())
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return lemmas[std::size_t(a)] < lemmas[std::size_t(b)]; });
    std::vector<Bytes> ordered_lemmas;
    ordered_lemmas.reserve(lemmas.size());
    for (const int i : order)
        ordered_lemmas.push_back(lemmas[std::size_t(i)]);
    std::vector<LemmaFacts> all_facts;
    if (!dictionary.facts(ordered_lemmas, &all_facts, error))
        return false;
    for (int k = 0; k < word_lemmas_used; ++k) {
        const int i = order.at(k);
        const Bytes lemma = lemmas[std::size_t(i)];
        const LemmaFacts &facts = all_facts[std::size_t(k)];
        const int count = counts.at(i);
        BandRow &band = profile->bands[rank_band(facts.rank)];
        band.running += count;
        band.lemmas += 1;
        // Each word at its lowest level only, so that the levels' own
        // figures add up to the cumulative ones.
        if (facts.level >= 0)
            profile->levels[facts.level].running += count;
        const KnownSet &set = input.known;
        if ((set.level >= 0 &&
             ((facts.level >= 0 && facts.level <= set.level) ||
              (facts.rank >= 1 && facts.rank <= kAlwaysKnownRank))) ||
            (set.top > 0 && facts.rank >= 1 && facts.rank <= set.top) ||
            ((set.use_syllabus || set.use_mine) && on_list(lemma))) {
            known[i] = 1;
            profile->known_running += count;
            profile->known_lemmas += 1;
        }
    }
    // Names: known, off-list, on no exam level.
    QVector<int> name_order;
    for (int i = word_lemmas_used; i < lemma_count; ++i) {
        BandRow &band = profile->bands[kBandCount];
        band.running += counts.at(i);
        band.lemmas += 1;
        known[i] = 1;
        profile->known_running += counts.at(i);
        profile->known_lemmas += 1;
        name_order.append(i);
    }
    std::sort(name_order.begin(), name_order.end(), [&](int a, int b) {
        return counts.at(a) != counts.at(b) ? counts.at(a) > counts.at(b) : first.at(a) < first.at(b);
    });
    for (const int i : name_order)
        profile->names.append(NameRow{to_qstring(lemmas[std::size_t(i)]), counts.at(i)});
    int cumulative = 0;
    for (BandRow &band : profile->bands) {
        cumulative += band.running;
        band.cumulative_running = cumulative;
    }
    cumulative = 0;
    for (LevelRow &level : profile->levels) {
        cumulative += level.running;
        level.cumulative_running = cumulative;
    }

    // Unknown lemmas, most frequent first, ties by first occurrence (each
    // token belongs to one lemma, so no two lemmas share it). Sorted with
    // their keys beside them rather than looked up at every comparison.
    struct Unknown
    {
        int count;
        qint64 first;
        int id;
    };
    // Stop once 98% is reached: covered * 100 >= 98 * total, in integers.
    const auto reached = [&](qint64 covered) {
        return covered * 100 >= static_cast<qint64>(profile->running_words) * 98;
    };
    // Only the lemmas down to the count at which the list ends need sorting:
    // the lowest count `least` whose lemmas, with all more frequent ones,
    // reach 98% (1 when nothing does). All lemmas of that count are sorted
    // too, so the ties fall as a full sort would put them. Counts from
    // kCountSteps up are few, and summed together.
    constexpr int kCountSteps = 4096;
    std::vector<qint64> running_at(kCountSteps, 0);
    qint64 frequent_running = 0;
    for (int i = 0; i < lemma_count; ++i) {
        if (known.at(i))
            continue;
        if (counts.at(i) >= kCountSteps)
            frequent_running += counts.at(i);
        else
            running_at[std::size_t(counts.at(i))] += counts.at(i);
    }
    int least = kCountSteps;
    qint64 summed = qint64(profile->known_running) + frequent_running;
    if (input.learn_all) {
        least = 1;
    } else if (reached(profile->known_running)) {
        least = INT_MAX; // nothing to learn
    } else if (!reached(summed)) {
        least = 1;
        for (int count = kCountSteps - 1; count >= 1; --count) {
            summed += running_at[std::size_t(count)];
            if (reached(summed)) {
                least = count;
                break;
            }
        }
    }
    std::vector<Unknown> unknown;
    for (int i = 0; i < lemma_count; ++i) {
        if (!known.at(i) && counts.at(i) >= least)
            unknown.push_back(Unknown{counts.at(i), first.at(i), i});
    }
    std::sort(unknown.begin(), unknown.end(), [](const Unknown &a, const Unknown &b) {
        return a.count != b.count ? a.count > b.count : a.first < b.first;
    });
    int covered = profile->known_running;
    for (const Unknown &candidate : unknown) {
        const int i = candidate.id;
        if (!input.learn_all && reached(covered))
            break;
        covered += counts.at(i);
        NextRow row;
        row.lemma = to_qstring(lemmas[std::size_t(i)]);
        row.count = counts.at(i);
        row.covered_after = covered;
        profile->next.append(row);
    }

    // Meanings: what the count showed where it has them, the rest looked up
    // in the order of the table's key.
    QVector<bool> have(profile->next.size(), false);
    if (input.count_meanings && !input.count_meanings->isEmpty() && !profile->next.isEmpty()) {
        const NextIndex wanted(profile->next);
        for (const CountMeaning &shown : *input.count_meanings) {
            const int k = wanted.find(shown.word);
            if (k < 0 || have.at(k))
                continue;
            profile->next[k].meaning = shown.meaning;
            have[k] = true;
            profile->meanings_from_count = true;
        }
    }
    QVector<int> next_by_word;
    for (int k = 0; k < profile->next.size(); ++k) {
        if (!have.at(k))
            next_by_word.append(k);
    }
    std::sort(next_by_word.begin(), next_by_word.end(), [&](int a, int b) {
        return profile->next.at(a).lemma < profile->next.at(b).lemma;
    });
    for (const int k : next_by_word) {
        NextRow &row = profile->next[k];
        if (!dictionary.meaning(row.lemma, &row.meaning, error))
            return false;
    }
    return true;
}

bool look_up_meanings(VocabularyProfile *profile, const QString &dictionary_path, QString *error)
{
    if (!profile->meanings_from_count)
        return true;
    WordFacts dictionary(dictionary_path);
    QVector<int> by_word(profile->next.size());
    std::iota(by_word.begin(), by_word.end(), 0);
    std::sort(by_word.begin(), by_word.end(), [&](int a, int b) {
        return profile->next.at(a).lemma < profile->next.at(b).lemma;
    });
    for (const int k : by_word) {
        NextRow &row = profile->next[k];
        if (!dictionary.meaning(row.lemma, &row.meaning, error))
            return false;
    }
    profile->meanings_from_count = false;
    return true;
}

} // namespace profile
