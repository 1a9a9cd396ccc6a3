#pragma once

#include "stats/lemma_map.h"
#include "stats/tokens.h"
#include "stats/word_frequency.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <string_view>
#include <vector>

// How much of a text a learner knows: every running word after
// lemmatization, placed in 1,000-lemma frequency bands and exam levels, and
// measured against a chosen known set.
namespace profile {

constexpr int kBandSize = 1000;
constexpr int kBandCount = 20; // then one off-list band
constexpr int kLevelCount = 8;
constexpr int kAlwaysKnownRank = 100; // exam lists leave these out

// 中考, 高考, 四级, 六级, 考研, 托福, 雅思, GRE, in this order.
QString level_name(int level);
// The level of a name or of its tag code (zk, gk, cet4, cet6, ky, toefl,
// ielts, gre); -1 when it is neither.
int level_index(const QString &name);
// "1-1000" ... "19001-20000", then "off-list".
QString band_label(int band);

// The running words of a text's tokens: the contraction pieces s, t, d, m,
// ll, ve, re left out, and a stem cut off before n't (the next token is "t")
// replaced by its verb (doesn -> do, isn -> be, couldn -> could ...).
QStringList running_words(const TokenList &tokens);
// The two rules of running_words for one token: whether it is one of the
// contraction pieces left out, and the verb of a negation stem (the verb
// stands for the stem only where the next token is "t"; empty for a word
// that is no stem).
bool drops_as_contraction(const QString &word);
QString negation_stem_verb(const QString &word);

// What the dictionary says about a lemma. rank is frq, or bnc where frq is
// 0; 0 means no rank. level is the lowest exam level, -1 for none.
struct LemmaFacts
{
    int rank = 0;
    quint8 levels = 0; // bit i: carries level i
    int level = -1;
};

// Known words: a level and all before it (plus the words ranked 1 to 100),
// the top N ranks, and explicit words such as the syllabus and the
// learner's own list; united.
struct KnownSet
{
    int level = -1;
    int top = 0;
    bool use_syllabus = false;
    // Entries of the syllabus file, tokenized and lemmatized like the text.
    QStringList syllabus;
    bool use_mine = false;
    // Entries of the known-words list (known_words.h), taken the same way.
    QStringList mine;

    bool empty() const { return level < 0 && top <= 0 && !use_syllabus && !use_mine; }
};

// Adds one "level:NAME", "top:N", "syllabus" or "mine" to `set` (a later
// level or top widens it). The entries of the two lists are not read here,
// only asked for.
bool add_known_set(const QString &set_name, KnownSet *set, QString *error);

struct BandRow
{
    QString label;
    int running = 0;
    int lemmas = 0;
    int cumulative_running = 0;
};

struct LevelRow
{
    QString name;
    int running = 0;            // running words whose lemma's lowest level is this one
    int cumulative_running = 0; // lowest level this one or an earlier one
};

// A name kept out of the unknown words: its form as the tokens have it.
struct NameRow
{
    QString form;
    int count = 0;
};

struct NextRow
{
    QString lemma;
    int count = 0;
    int covered_after = 0; // running words known once this lemma is learnt
    QString meaning;
};

struct VocabularyProfile
{
    int running_words = 0;
    int distinct_lemmas = 0;
    QVector<BandRow> bands;
    QVector<LevelRow> levels;
    int known_running = 0;
    int known_lemmas = 0;
    // Most frequent unknown lemmas first (ties: first occurrence) until
    // coverage reaches 98% or no unknown lemma is left.
    QVector<NextRow> next;
    // Names counted as known (each its own lemma, with no rank and no exam
    // level), most frequent first (ties: first occurrence); only when
    // names_known was asked for.
    bool names_known = false;
    QVector<NameRow> names;
    // Some meanings of `next` came from the count's rows, which show line
    // feeds as spaces; look_up_meanings gives them back as stored.
    bool meanings_from_count = false;

    // Percentage of the running words (of the lemmas), 0 when there are none.
    double share(int running) const;
    double lemma_share(int lemmas) const;
    // Entries of `next` needed to reach `percent` coverage (all when never).
    int next_until(double percent) const;
};

// Two decimals and a dot: "12.50".
QString percent_text(double value);

// The exam tags, ranks and meanings of data/Qt.dll (tables wordranks and
// englishwords), read-only. The facts come from the ready-made rank table
// beside the dictionary (RankTable) while it belongs to it, else from
// wordranks through SQLite; the file is opened through SQLite only when
// needed.
class WordFacts
{
public:
    explicit WordFacts(QString path);
    ~WordFacts();
    WordFacts(const WordFacts &) = delete;
    WordFacts &operator=(const WordFacts &) = delete;

    bool open(QString *error);
    bool facts(const QString &lemma, LemmaFacts *facts, QString *error);
    // The same for a lemma given as its UTF-8 bytes.
    bool facts(const char *lemma, int size, LemmaFacts *facts, QString *error);
    // The same for many lemmas at once; through SQLite they are best given
    // in the order of the table's key.
    bool facts(const std::vector<std::string_view> &lemmas, std::vector<LemmaFacts> *facts,
               QString *error);
    bool meaning(const QString &lemma, QString *meaning, QString *error);
    // Whether the facts come from the rank table (tried on the first call).
    bool uses_rank_table();

private:
    struct Impl;
    Impl *m_impl;
};

// The meaning that a count's result row shows for `word`, line feeds as
// spaces, taken where the built-in dictionary found the word.
struct CountMeaning
{
    QString word;
    QString meaning;
};

// Whether a result row's cells (word, meaning, Collins, exam tags) were
// filled by the built-in dictionary, and so tell the word's meaning: found,
// it fills both of the latter with "-"; not found, it shows its not-found
// text, and the meaning is empty. Rows of the large dictionary are left out.
bool count_meaning(const QString &word, const QString &mean, const QString &collins,
                   const QString &dagang, CountMeaning *out);

struct ProfileInput
{
    bool lemmatize = true;
    KnownSet known;
    QString dictionary_path; // empty: the built-in dictionary
    QString lemma_map_path;  // empty: the shipped lemma map
    // A map already read (the count's): used instead of reading lemma_map_path.
    std::shared_ptr<const LemmaMap> lemma_map;
    // The lemmas of the tokens' words as the count found them (with its map,
    // which then stands for lemma_map): used instead of looking them up.
    std::shared_ptr<const WordLemmas> word_lemmas;
    // Meanings the count showed, from the same dictionary: used for the
    // lemmas to learn next that they name instead of a lookup.
    std::shared_ptr<const QVector<CountMeaning>> count_meanings;
    // Every unknown lemma goes into `next`, in the same order, instead of
    // stopping at 98% coverage (a study deck takes them all).
    bool learn_all = false;
    // Names count as known: the running words of these forms (find_name_forms
    // of the text, in name_forms.h; made from the text by the overload that
    // takes it) are known, each form a lemma of its own, not lemmatized. A
    // negation stem before "t" stays its verb.
    bool names_known = false;
    QSet<QByteArray> name_forms;
};

// The profile of a text's tokens, from their distinct words and what follows
// each (the text order is not needed). Returns false, with a reason, when
// the lemma map or the dictionary cannot be read.
bool make_profile(const TokenList &tokens, const ProfileInput &input, VocabularyProfile *profile,
                  QString *error);
// The same for a text; with names_known, its names are found here.
bool make_profile(const QString &text, const ProfileInput &input, VocabularyProfile *profile,
                  QString *error);

// Looks the meanings of `profile->next` up anew, as the dictionary stores
// them (line feeds kept), and clears meanings_from_count. Does nothing when
// no meaning came from the count.
bool look_up_meanings(VocabularyProfile *profile, const QString &dictionary_path, QString *error);

} // namespace profile
