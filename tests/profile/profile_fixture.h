#pragma once

// A small dictionary and lemma map whose profile of kText is worked out by
// hand in tst_vocabulary_profile.cpp. Written into a StatsWorkspace's
// resource folder by Python's sqlite3 module.

#include "stats_workspace.h"

namespace profile_fixture {

// Running words: the cat run the cat do run be a zebra an odd blorf dog dog
// blorf (16); "t" pieces dropped, "don"/"isn" before "t" become do/be.
inline const char *const kText =
    "The cat ran. The cats don't run! Isn't a zebra an odd blorf? Dogs, dog, blorf.";

inline bool write(const StatsWorkspace &ws)
{
    return ws.write_lemma_map("cats,cat\nran,run\nrunning,run\nis,be\ndogs,dog\nzebras,zebra\n"
                              "could,can\n") &&
           StatsWorkspace::make_sqlite(
               ws.small_dict_path(),
               QStringLiteral(
                   "CREATE TABLE englishwords (word TEXT, phonetic TEXT, meaning TEXT);\n"
                   "CREATE TABLE wordranks (word TEXT PRIMARY KEY, tags TEXT, collins INTEGER,"
                   " bnc INTEGER, frq INTEGER) WITHOUT ROWID;\n"
                   "INSERT INTO wordranks VALUES ('the', 'zk gk', 5, 1, 1), ('be', 'zk gk', 5, 3, "
                   "2),"
                   " ('do', 'zk', 5, 19, 18), ('an', '', 0, 30, 0), ('run', 'cet4', 4, 700, 800),"
                   " ('cat', 'zk', 3, 1900, 1500), ('dog', 'gk cet4', 3, 2500, 0),"
                   " ('zebra', 'gre', 1, 9000, 25000);\n"
                   "INSERT INTO englishwords VALUES ('run', 'rʌn', 'v. 跑\n n. 奔跑'),"
                   " ('dog', 'dɒg', 'n. 狗'), ('zebra', 'ˈzebrə', 'n. 斑马'), ('a', 'ə', 'art. "
                   "一');\n"));
}

} // namespace profile_fixture
