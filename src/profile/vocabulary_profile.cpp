#include "profile/vocabulary_profile.h"

#include "stats/dictionary.h"
#include "stats/sqlite_database.h"
#include "stats/sqlite_statement.h"

#include <QHash>
#include <algorithm>
#include <climits>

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

bool knows(const KnownSet &set, const QSet<QString> &syllabus, const QString &lemma,
           const LemmaFacts &facts)
{
    if (set.level >= 0 &&
        ((facts.level >= 0 && facts.level <= set.level) ||
         (facts.rank >= 1 && facts.rank <= kAlwaysKnownRank)))
        return true;
    if (set.top > 0 && facts.rank >= 1 && facts.rank <= set.top)
        return true;
    return set.use_syllabus && syllabus.contains(lemma);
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

bool add_known_set(const QString &set_name, KnownSet *set, QString *error)
{
    if (set_name == QLatin1String("syllabus")) {
        set->use_syllabus = true;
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
    *error = QStringLiteral("unknown known set %1 (give level:NAME, top:N or syllabus)").arg(set_name);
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
    SqliteDatabase db;
    SqliteStatement ranks;
    SqliteStatement meanings;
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
    if (!m_impl->db.open_read_only(m_impl->path, &reason) || !m_impl->db.exec("BEGIN", &reason) ||
        !m_impl->ranks.prepare(m_impl->db,
                               QStringLiteral("SELECT tags, bnc, frq FROM wordranks WHERE word = ?"),
                               &reason) ||
        !m_impl->meanings.prepare(
            m_impl->db, QStringLiteral("SELECT meaning FROM englishwords WHERE word = ?"),
            &reason)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_impl->path, reason);
        m_impl->db.close();
        return false;
    }
    return true;
}

bool WordFacts::facts(const QString &lemma, LemmaFacts *facts, QString *error)
{
    *facts = LemmaFacts();
    if (!open(error) || !m_impl->ranks.reset_and_bind_text(1, lemma, error))
        return false;
    switch (m_impl->ranks.step(error)) {
    case SqliteStatement::Step::Error:
        return false;
    case SqliteStatement::Step::Done:
        return true;
    case SqliteStatement::Step::Row:
        break;
    }
    const qint64 bnc = m_impl->ranks.column_int64(1);
    const qint64 frq = m_impl->ranks.column_int64(2);
    const qint64 rank = frq > 0 ? frq : bnc;
    facts->rank = rank > 0 && rank <= INT_MAX ? static_cast<int>(rank) : 0;
    const QStringList tags =
        m_impl->ranks.column_text(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &tag : tags) {
        const int level = level_index(tag);
        if (level < 0)
            continue;
        facts->levels |= static_cast<quint8>(1u << level);
        if (facts->level < 0 || level < facts->level)
            facts->level = level;
    }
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

bool make_profile(const QString &text, const ProfileInput &input, VocabularyProfile *profile,
                  QString *error)
{
    return make_profile(tokenize(text), input, profile, error);
}

// Works on the distinct words alone. A word's tokens split into those
// followed by the token "t" (for a negation stem: its verb) and the rest,
// each part with the token index of its first occurrence; a lemma's first
// running word is the earliest first occurrence among its parts, since
// running words keep the order of the tokens they come from.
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
    const bool need_map = input.lemmatize;
    LemmaMap own_map;
    const LemmaMap *map = input.lemma_map.get();
    if (need_map && !map) {
        if (!own_map.load(input.lemma_map_path.isEmpty() ? LemmaMap::default_path()
                                                         : input.lemma_map_path,
                          error))
            return false;
        map = &own_map;
    }

    QHash<QString, int> lemma_id;
    QStringList lemmas;
    QVector<int> counts;
    QVector<qint64> first;
    int running_count = 0;
    const auto add = [&](const QString &word, int count, qint64 position) {
        const QString lemma = need_map ? map->lemma(word) : word;
        auto it = lemma_id.constFind(lemma);
        if (it == lemma_id.constEnd()) {
            it = lemma_id.insert(lemma, lemmas.size());
            lemmas.append(lemma);
            counts.append(0);
            first.append(position);
        }
        const int id = it.value();
        counts[id] += count;
        first[id] = std::min(first.at(id), position);
        running_count += count;
    };
    for (int d = 0; d < distinct; ++d) {
        const QString &word = tokens.words.at(d);
        if (is_contraction_piece(word))
            continue;
        int rest = tokens.counts.at(d);
        const auto stem = negation_stems().constFind(word);
        if (stem != negation_stems().constEnd() && tokens.followed_by_t.at(d) > 0) {
            add(stem.value(), tokens.followed_by_t.at(d), tokens.first_followed_by_t.at(d));
            rest -= tokens.followed_by_t.at(d);
            if (rest > 0)
                add(word, rest, tokens.first_not_followed_by_t.at(d));
        } else if (rest > 0) {
            const qint64 before_t = tokens.first_followed_by_t.at(d);
            const qint64 other = tokens.first_not_followed_by_t.at(d);
            add(word, rest, before_t < 0 ? other : other < 0 ? before_t : std::min(before_t, other));
        }
    }

    QSet<QString> syllabus;
    if (input.known.use_syllabus) {
        for (const QString &entry : input.known.syllabus) {
            for (const QString &word : word_tokens(entry))
                syllabus.insert(need_map ? map->lemma(word) : word);
        }
    }

    WordFacts dictionary(input.dictionary_path);
    profile->running_words = running_count;
    profile->distinct_lemmas = lemmas.size();
    profile->bands.resize(kBandCount + 1);
    for (int b = 0; b <= kBandCount; ++b)
        profile->bands[b].label = band_label(b);
    profile->levels.resize(kLevelCount);
    QVector<int> lowest_level_running(kLevelCount, 0);
    for (int l = 0; l < kLevelCount; ++l)
        profile->levels[l].name = level_name(l);
    QVector<char> known(lemmas.size(), 0);
    for (int i = 0; i < lemmas.size(); ++i) {
        LemmaFacts facts;
        if (!dictionary.facts(lemmas.at(i), &facts, error))
            return false;
        const int count = counts.at(i);
        BandRow &band = profile->bands[rank_band(facts.rank)];
        band.running += count;
        band.lemmas += 1;
        for (int l = 0; l < kLevelCount; ++l) {
            if (facts.levels & (1u << l))
                profile->levels[l].running += count;
        }
        if (facts.level >= 0)
            lowest_level_running[facts.level] += count;
        if (knows(input.known, syllabus, lemmas.at(i), facts)) {
            known[i] = 1;
            profile->known_running += count;
            profile->known_lemmas += 1;
        }
    }
    int cumulative = 0;
    for (BandRow &band : profile->bands) {
        cumulative += band.running;
        band.cumulative_running = cumulative;
    }
    cumulative = 0;
    for (int l = 0; l < kLevelCount; ++l) {
        cumulative += lowest_level_running.at(l);
        profile->levels[l].cumulative_running = cumulative;
    }

    // Unknown lemmas, most frequent first, ties by first occurrence.
    QVector<int> unknown;
    for (int i = 0; i < lemmas.size(); ++i) {
        if (!known.at(i))
            unknown.append(i);
    }
    std::sort(unknown.begin(), unknown.end(), [&](int a, int b) {
        return counts.at(a) != counts.at(b) ? counts.at(a) > counts.at(b)
                                            : first.at(a) < first.at(b);
    });
    int covered = profile->known_running;
    for (int i : unknown) {
        // Stop once 98% is reached: covered * 100 >= 98 * total, in integers.
        if (static_cast<qint64>(covered) * 100 >= static_cast<qint64>(profile->running_words) * 98)
            break;
        covered += counts.at(i);
        NextRow row;
        row.lemma = lemmas.at(i);
        row.count = counts.at(i);
        row.covered_after = covered;
        if (!dictionary.meaning(row.lemma, &row.meaning, error))
            return false;
        profile->next.append(row);
    }
    return true;
}

} // namespace profile
