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
const char *const kLevelTags[kLevelCount] = {"zk", "gk",    "cet4",  "cet6",
                                             "ky", "toefl", "ielts", "gre"};

// Word tokens split "don't" into "don" and "t", "we'll" into "we" and "ll".
bool is_contraction_piece(const QString &word)
{
    static const QSet<QString> pieces = {
        QStringLiteral("s"),  QStringLiteral("t"),  QStringLiteral("d"), QStringLiteral("m"),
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
         !m_impl->ranks.prepare(
             m_impl->db, QStringLiteral("SELECT tags, bnc, frq FROM wordranks WHERE word = ?"),
             &reason)) ||
        !m_impl->meanings.prepare(m_impl->db,
                                  QStringLiteral("SELECT meaning FROM englishwords WHERE word = ?"),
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
    {"don", "do"},         {"doesn", "do"},   {"didn", "do"},      {"isn", "be"},
    {"aren", "be"},        {"wasn", "be"},    {"weren", "be"},     {"haven", "have"},
    {"hasn", "have"},      {"hadn", "have"},  {"couldn", "could"}, {"wouldn", "would"},
    {"shouldn", "should"}, {"mustn", "must"}, {"needn", "need"},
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

// The distinct words as UTF-8 bytes: the tokenizer's letters where the
// tokens carry them, otherwise made here once.
class WordBytes final
{
public:
    explicit WordBytes(const TokenList &tokens)
        : m_tokens(tokens), m_have_letters(tokens.has_letters()),
          m_made(m_have_letters ? QStringList() : tokens.words)
    {
    }

    Bytes operator[](int d) const { return m_have_letters ? m_tokens.letters_of(d) : m_made[d]; }

private:
    const TokenList &m_tokens;
    const bool m_have_letters;
    const Utf8Words m_made;
};

// A word's lemma in `map` (none: every word is its own lemma), as a view
// into the map or the word.
Bytes lemma_in(const LemmaMap *map, Bytes word)
{
    if (map) {
        if (const auto found = map->find(word.data(), word.size()))
            return *found;
    }
    return word;
}

// The lemma of every word: the count's when they belong to these tokens
// and to the lemmatization asked for, otherwise found here the same way.
// Null, with a reason, when the lemma map cannot be read.
std::shared_ptr<const WordLemmas> lemmas_of_words(const TokenList &tokens,
                                                  const ProfileInput &input, QString *error)
{
    const std::shared_ptr<const WordLemmas> &handed = input.word_lemmas;
    if (handed && handed->word_count() == tokens.words.size() &&
        bool(handed->map()) == input.lemmatize)
        return handed;
    std::shared_ptr<const LemmaMap> map;
    if (input.lemmatize) {
        map = LemmaMap::given_or_loaded(input.lemma_map, input.lemma_map_path, error);
        if (!map)
            return nullptr;
    }
    return std::make_shared<const WordLemmas>(tokens, std::move(map));
}

// Running words summed per lemma number: the words' lemmas first, then the
// n't verbs whose lemma no word has (at most one per negation stem), then
// from `name_base` one number for each name that occurs. Every lemma is a
// view into the lemma map, the word lemmas, the words or the verbs of
// kNegationStems.
struct LemmaSums
{
    int word_lemma_count = 0;
    std::vector<Bytes> verb_lemmas;
    std::size_t name_base = 0;
    std::vector<Bytes> name_words;
    std::vector<int> counts;   // per lemma number
    std::vector<qint64> first; // per lemma number: token index of its first running word
    int running = 0;
};

LemmaSums sum_running_words(const TokenList &tokens, const WordBytes &words,
                            const WordLemmas &word_lemmas, const ProfileInput &input)
{
    LemmaSums sums;
    sums.word_lemma_count = word_lemmas.lemma_count();
    const LemmaMap *const map = word_lemmas.map().get();
    const auto verb_lemma = [&](Bytes verb) {
        const Bytes lemma = lemma_in(map, verb);
        const int id = word_lemmas.find(lemma);
        if (id >= 0)
            return id;
        std::vector<Bytes> &verbs = sums.verb_lemmas;
        const auto at = std::find(verbs.begin(), verbs.end(), lemma);
        if (at != verbs.end())
            return sums.word_lemma_count + int(at - verbs.begin());
        verbs.push_back(lemma);
        return sums.word_lemma_count + int(verbs.size()) - 1;
    };
    sums.name_base = std::size_t(sums.word_lemma_count) + std::size(kNegationStems);
    sums.counts.assign(sums.name_base, 0);
    sums.first.assign(sums.name_base, std::numeric_limits<qint64>::max());
    const bool names_known = input.names_known && !input.name_forms.isEmpty();
    const auto name_id = [&](Bytes word) {
        if (!names_known || !input.name_forms.contains(QByteArray::fromRawData(
                                word.data(), static_cast<int>(word.size()))))
            return -1;
        sums.name_words.push_back(word);
        sums.counts.push_back(0);
        sums.first.push_back(std::numeric_limits<qint64>::max());
        return int(sums.counts.size()) - 1;
    };
    const auto add = [&](int id, int count, qint64 position) {
        sums.counts[std::size_t(id)] += count;
        sums.first[std::size_t(id)] = std::min(sums.first[std::size_t(id)], position);
        sums.running += count;
    };
    const int distinct = tokens.words.size();
    for (int d = 0; d < distinct; ++d) {
        const Bytes word = words[d];
        if (is_contraction_piece(word))
            continue;
        int rest = tokens.counts.at(d);
        const Bytes verb = negation_verb(word);
        // A name is its own lemma, whatever the map says of its form.
        const int name = name_id(word);
        const auto lemma_id = [&] { return name >= 0 ? name : word_lemmas.lemma_of(d); };
        if (!verb.empty() && tokens.followed_by_t.at(d) > 0) {
            add(verb_lemma(verb), tokens.followed_by_t.at(d), tokens.first_followed_by_t.at(d));
            rest -= tokens.followed_by_t.at(d);
            if (rest > 0)
                add(lemma_id(), rest, tokens.first_not_followed_by_t.at(d));
        } else if (rest > 0) {
            const qint64 before_t = tokens.first_followed_by_t.at(d);
            const qint64 other = tokens.first_not_followed_by_t.at(d);
            add(lemma_id(), rest,
                before_t < 0 ? other
                : other < 0  ? before_t
                             : std::min(before_t, other));
        }
    }
    return sums;
}

// The lemmas of running words, each with its running words and its first;
// a lemma that only contraction pieces or stems before "t" have is none.
// The names come after the lemmas: they have no facts to look up.
struct RunningLemmas
{
    std::vector<Bytes> lemmas;
    QVector<int> counts;
    QVector<qint64> first;
    int with_facts = 0; // lemmas [0, with_facts) are no names
    int running_words = 0;

    int size() const { return static_cast<int>(lemmas.size()); }
};

RunningLemmas list_running_lemmas(const LemmaSums &sums, const WordLemmas &word_lemmas)
{
    RunningLemmas running;
    running.running_words = sums.running;
    running.lemmas.reserve(std::size_t(sums.word_lemma_count));
    running.counts.reserve(sums.word_lemma_count);
    running.first.reserve(sums.word_lemma_count);
    const auto take = [&](std::size_t id, Bytes lemma) {
        if (sums.counts[id] == 0)
            return;
        running.lemmas.push_back(lemma);
        running.counts.append(sums.counts[id]);
        running.first.append(sums.first[id]);
    };
    const std::size_t word_lemma_count = std::size_t(sums.word_lemma_count);
    for (std::size_t id = 0; id < word_lemma_count; ++id)
        take(id, word_lemmas.lemma(int(id)));
    for (std::size_t k = 0; k < sums.verb_lemmas.size(); ++k)
        take(word_lemma_count + k, sums.verb_lemmas[k]);
    running.with_facts = running.size();
    for (std::size_t k = 0; k < sums.name_words.size(); ++k)
        take(sums.name_base + k, sums.name_words[k]);
    return running;
}

// The lemmas of the syllabus and the known-words list, as far as the known
// set takes them, united.
QSet<QByteArray> listed_lemmas(const KnownSet &known, const LemmaMap *map)
{
    QSet<QByteArray> listed;
    const auto add_listed = [&](const QStringList &entries) {
        for (const QString &entry : entries) {
            for (const QString &word : word_tokens(entry)) {
                const QByteArray utf8 = word.toUtf8();
                const Bytes lemma =
                    lemma_in(map, Bytes(utf8.constData(), std::size_t(utf8.size())));
                listed.insert(QByteArray(lemma.data(), static_cast<int>(lemma.size())));
            }
        }
    };
    if (known.use_syllabus)
        add_listed(known.syllabus);
    if (known.use_mine)
        add_listed(known.mine);
    return listed;
}

// The headline figures, and the bands and levels named and still empty.
void start_profile(const RunningLemmas &running, bool names_known, VocabularyProfile *profile)
{
    profile->running_words = running.running_words;
    profile->distinct_lemmas = running.size();
    profile->names_known = names_known;
    profile->bands.resize(kBandCount + 1);
    for (int b = 0; b <= kBandCount; ++b)
        profile->bands[b].label = band_label(b);
    profile->levels.resize(kLevelCount);
    for (int l = 0; l < kLevelCount; ++l)
        profile->levels[l].name = level_name(l);
}

// The facts of the lemmas that are no names: `facts[k]` those of lemma
// `order[k]`. Through SQLite the lemmas are looked up in the order of the
// table's key, so its pages are visited once each; the sums do not depend
// on the order, and the rank table needs none.
bool look_up_facts(const RunningLemmas &running, WordFacts *dictionary, QVector<int> *order,
                   std::vector<LemmaFacts> *facts, QString *error)
{
    const std::vector<Bytes> &lemmas = running.lemmas;
    order->resize(running.with_facts);
    std::iota(order->begin(), order->end(), 0);
    if (!dictionary->uses_rank_table())
        std::sort(order->begin(), order->end(),
                  [&](int a, int b) { return lemmas[std::size_t(a)] < lemmas[std::size_t(b)]; });
    std::vector<Bytes> ordered_lemmas;
    ordered_lemmas.reserve(lemmas.size());
    for (const int i : *order)
        ordered_lemmas.push_back(lemmas[std::size_t(i)]);
    return dictionary->facts(ordered_lemmas, facts, error);
}

// Whether the known set holds a lemma with these facts; `listed` holds the
// lemmas of the lists it takes.
bool is_known(const KnownSet &set, const LemmaFacts &facts, const QSet<QByteArray> &listed,
              Bytes lemma)
{
    return (set.level >= 0 && ((facts.level >= 0 && facts.level <= set.level) ||
                               (facts.rank >= 1 && facts.rank <= kAlwaysKnownRank))) ||
           (set.top > 0 && facts.rank >= 1 && facts.rank <= set.top) ||
           ((set.use_syllabus || set.use_mine) &&
            listed.contains(QByteArray::fromRawData(lemma.data(), static_cast<int>(lemma.size()))));
}

// The lemmas that are no names in their bands and at their levels, and
// those of the known set marked in `known` and counted as known.
bool place_lemmas(const RunningLemmas &running, const KnownSet &set, const QSet<QByteArray> &listed,
                  WordFacts *dictionary, QVector<char> *known, VocabularyProfile *profile,
                  QString *error)
{
    QVector<int> order;
    std::vector<LemmaFacts> all_facts;
    if (!look_up_facts(running, dictionary, &order, &all_facts, error))
        return false;
    for (int k = 0; k < running.with_facts; ++k) {
        const int i = order.at(k);
        const LemmaFacts &facts = all_facts[std::size_t(k)];
        const int count = running.counts.at(i);
        BandRow &band = profile->bands[rank_band(facts.rank)];
        band.running += count;
        band.lemmas += 1;
        // Each word at its lowest level only, so that the levels' own
        // figures add up to the cumulative ones.
        if (facts.level >= 0)
            profile->levels[facts.level].running += count;
        if (is_known(set, facts, listed, running.lemmas[std::size_t(i)])) {
            (*known)[i] = 1;
            profile->known_running += count;
            profile->known_lemmas += 1;
        }
    }
    return true;
}

// Names: known, off-list, on no exam level; listed most frequent first,
// ties by first occurrence.
void place_names(const RunningLemmas &running, QVector<char> *known, VocabularyProfile *profile)
{
    const QVector<int> &counts = running.counts;
    QVector<int> name_order;
    for (int i = running.with_facts; i < running.size(); ++i) {
        BandRow &band = profile->bands[kBandCount];
        band.running += counts.at(i);
        band.lemmas += 1;
        (*known)[i] = 1;
        profile->known_running += counts.at(i);
        profile->known_lemmas += 1;
        name_order.append(i);
    }
    std::sort(name_order.begin(), name_order.end(), [&](int a, int b) {
        return counts.at(a) != counts.at(b) ? counts.at(a) > counts.at(b)
                                            : running.first.at(a) < running.first.at(b);
    });
    for (const int i : name_order)
        profile->names.append(NameRow{to_qstring(running.lemmas[std::size_t(i)]), counts.at(i)});
}

// Each row's running words with those of all rows before it.
template <typename Rows> void add_cumulative(Rows *rows)
{
    int cumulative = 0;
    for (auto &row : *rows) {
        cumulative += row.running;
        row.cumulative_running = cumulative;
    }
}

// Whether `covered` running words of `total` reach 98%: covered * 100 >=
// 98 * total, in integers.
bool reaches_98_percent(qint64 covered, int total)
{
    return covered * 100 >= static_cast<qint64>(total) * 98;
}

// Only the lemmas down to the count at which the list to learn next ends
// need sorting: the lowest count whose unknown lemmas, with all more
// frequent ones, reach 98% (1 when nothing does; none, INT_MAX, when the
// known words do). All lemmas of that count are sorted too, so the ties
// fall as a full sort would put them. Counts from kCountSteps up are few,
// and summed together.
int least_count_to_sort(const RunningLemmas &running, const QVector<char> &known,
                        const VocabularyProfile &profile, bool learn_all)
{
    if (learn_all)
        return 1;
    if (reaches_98_percent(profile.known_running, profile.running_words))
        return INT_MAX; // nothing to learn
    constexpr int kCountSteps = 4096;
    std::vector<qint64> running_at(kCountSteps, 0);
    qint64 frequent_running = 0;
    for (int i = 0; i < running.size(); ++i) {
        if (known.at(i))
            continue;
        const int count = running.counts.at(i);
        if (count >= kCountSteps)
            frequent_running += count;
        else
            running_at[std::size_t(count)] += count;
    }
    qint64 summed = qint64(profile.known_running) + frequent_running;
    if (reaches_98_percent(summed, profile.running_words))
        return kCountSteps;
    for (int count = kCountSteps - 1; count >= 1; --count) {
        summed += running_at[std::size_t(count)];
        if (reaches_98_percent(summed, profile.running_words))
            return count;
    }
    return 1;
}

// Unknown lemmas, most frequent first, ties by first occurrence (each
// token belongs to one lemma, so no two lemmas share it), until 98% is
// covered (all of them for `learn_all`). Sorted with their keys beside
// them rather than looked up at every comparison.
void list_next(const RunningLemmas &running, const QVector<char> &known, bool learn_all,
               VocabularyProfile *profile)
{
    struct Unknown
    {
        int count;
        qint64 first;
        int id;
    };
    const int least = least_count_to_sort(running, known, *profile, learn_all);
    std::vector<Unknown> unknown;
    for (int i = 0; i < running.size(); ++i) {
        if (!known.at(i) && running.counts.at(i) >= least)
            unknown.push_back(Unknown{running.counts.at(i), running.first.at(i), i});
    }
    std::sort(unknown.begin(), unknown.end(), [](const Unknown &a, const Unknown &b) {
        return a.count != b.count ? a.count > b.count : a.first < b.first;
    });
    int covered = profile->known_running;
    for (const Unknown &candidate : unknown) {
        if (!learn_all && reaches_98_percent(covered, profile->running_words))
            break;
        covered += candidate.count;
        NextRow row;
        row.lemma = to_qstring(running.lemmas[std::size_t(candidate.id)]);
        row.count = candidate.count;
        row.covered_after = covered;
        profile->next.append(row);
    }
}

// The meanings of these entries of `profile->next` looked up in the
// dictionary, in the order of the table's key.
bool look_up_in_key_order(QVector<int> entries, WordFacts *dictionary, VocabularyProfile *profile,
                          QString *error)
{
    std::sort(entries.begin(), entries.end(),
              [&](int a, int b) { return profile->next.at(a).lemma < profile->next.at(b).lemma; });
    for (const int k : entries) {
        NextRow &row = profile->next[k];
        if (!dictionary->meaning(row.lemma, &row.meaning, error))
            return false;
    }
    return true;
}

// Meanings: what the count showed where it has them, the rest looked up.
bool add_meanings(const QVector<CountMeaning> *count_meanings, WordFacts *dictionary,
                  VocabularyProfile *profile, QString *error)
{
    QVector<bool> have(profile->next.size(), false);
    if (count_meanings && !count_meanings->isEmpty() && !profile->next.isEmpty()) {
        const NextIndex wanted(profile->next);
        for (const CountMeaning &shown : *count_meanings) {
            const int k = wanted.find(shown.word);
            if (k < 0 || have.at(k))
                continue;
            profile->next[k].meaning = shown.meaning;
            have[k] = true;
            profile->meanings_from_count = true;
        }
    }
    QVector<int> missing;
    for (int k = 0; k < profile->next.size(); ++k) {
        if (!have.at(k))
            missing.append(k);
    }
    return look_up_in_key_order(std::move(missing), dictionary, profile, error);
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
    const std::shared_ptr<const WordLemmas> word_lemmas = lemmas_of_words(tokens, input, error);
    if (!word_lemmas)
        return false;
    const WordBytes words(tokens);
    const RunningLemmas running =
        list_running_lemmas(sum_running_words(tokens, words, *word_lemmas, input), *word_lemmas);
    const QSet<QByteArray> listed = listed_lemmas(input.known, word_lemmas->map().get());

    WordFacts dictionary(input.dictionary_path);
    start_profile(running, input.names_known, profile);
    QVector<char> known(running.size(), 0);
    if (!place_lemmas(running, input.known, listed, &dictionary, &known, profile, error))
        return false;
    place_names(running, &known, profile);
    add_cumulative(&profile->bands);
    add_cumulative(&profile->levels);
    list_next(running, known, input.learn_all, profile);
    return add_meanings(input.count_meanings.get(), &dictionary, profile, error);
}

bool look_up_meanings(VocabularyProfile *profile, const QString &dictionary_path, QString *error)
{
    if (!profile->meanings_from_count)
        return true;
    WordFacts dictionary(dictionary_path);
    QVector<int> all(profile->next.size());
    std::iota(all.begin(), all.end(), 0);
    if (!look_up_in_key_order(std::move(all), &dictionary, profile, error))
        return false;
    profile->meanings_from_count = false;
    return true;
}

} // namespace profile
