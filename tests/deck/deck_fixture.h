#pragma once

// A small dictionary, lemma map and text whose study deck is worked out by
// hand in tst_deck_notes.cpp, and the readers we did not write that the deck
// suites check packages with: Python's zipfile and sqlite3 (apkg_dump.py) and
// the npm package anki-reader (anki_reader/read_apkg.mjs, installed by
// scripts/setup.sh).

#include "stats_workspace.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

namespace deck_fixture {

// Tokens: the cats ran | dogs cats don t run | a zebra b ran b | mice mice a
// mouse. Running words (the "t" dropped, "don" before it is do): the cat run
// dog cat do run a zebra b run b mouse mouse a mouse. With top:10 known (the,
// a), the deck is run 3, mouse 3, cat 2, b 2, dog 1, do 1, zebra 1: most
// frequent first, ties by first occurrence.
inline const char *const kText = "The cats ran.\n"
                                 "Dogs & cats don't run? A zebra <b>ran</b>!\n"
                                 "Mice, mice, a mouse";

inline bool write(const StatsWorkspace &ws)
{
    return ws.write_lemma_map("cats,cat\nran,run\nrunning,run\nis,be\ndogs,dog\nmice,mouse\n"
                              "zebras,zebra\n") &&
           StatsWorkspace::make_sqlite(
               ws.small_dict_path(),
               QStringLiteral(
                   "CREATE TABLE englishwords (word TEXT, phonetic TEXT, meaning TEXT);\n"
                   "CREATE TABLE wordranks (word TEXT PRIMARY KEY, tags TEXT, collins INTEGER,"
                   " bnc INTEGER, frq INTEGER) WITHOUT ROWID;\n"
                   "INSERT INTO wordranks VALUES ('the', 'zk gk', 5, 1, 1), ('be', 'zk gk', 5, 3, "
                   "2),"
                   " ('a', 'zk', 5, 4, 5), ('do', 'zk', 5, 19, 18), ('run', 'cet4', 4, 700, 800),"
                   " ('cat', 'zk', 3, 1900, 1500), ('dog', 'cet4 gk', 3, 2500, 0),"
                   " ('zebra', 'gre', 1, 9000, 25000);\n"
                   "INSERT INTO englishwords VALUES ('run', 'rʌn', 'v. 跑\n n. 奔跑'),"
                   " ('dog', 'dɒg', 'n. 狗'), ('zebra', 'ˈzebrə', 'n. 斑马 <条纹>'),"
                   " ('cat', NULL, 'n. 猫'), ('a', 'ə', 'art. 一');\n"));
}

inline QString python()
{
    const QByteArray configured = qgetenv("LEXMORA_PYTHON");
    return configured.isEmpty() ? QStringLiteral("/usr/bin/python3")
                                : QString::fromLocal8Bit(configured);
}

// What Python's zipfile and sqlite3 find in a package (see apkg_dump.py);
// the files of `sources` are hashed beside it. Empty when the script fails.
inline QJsonObject dump(const QString &package, const QStringList &sources = {})
{
    QProcess p;
    p.start(python(),
            QStringList{QStringLiteral(LEXMORA_SOURCE_DIR "/tests/deck/apkg_dump.py"), package} +
                sources);
    if (!p.waitForStarted() || !p.waitForFinished(300000) || p.exitCode() != 0) {
        qWarning("apkg_dump.py failed: %s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

inline QString anki_reader_folder()
{
    return QStringLiteral(LEXMORA_SOURCE_DIR "/tests/deck/anki_reader");
}

// What anki-reader finds in a package (see read_apkg.mjs). Empty, with the
// reason in `error`, when node or the package is missing or it fails.
inline QJsonObject read_with_anki_reader(const QString &package, QString *error)
{
    if (!QFileInfo::exists(anki_reader_folder() + QStringLiteral("/node_modules/anki-reader"))) {
        *error = QStringLiteral("anki-reader is not installed: run scripts/setup.sh");
        return {};
    }
    QProcess p;
    p.setWorkingDirectory(anki_reader_folder());
    p.start(QStringLiteral("node"),
            {QStringLiteral("read_apkg.mjs"), QFileInfo(package).absoluteFilePath()});
    if (!p.waitForStarted()) {
        *error = QStringLiteral("node cannot be started: run scripts/setup.sh");
        return {};
    }
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The files and folders of the working folder that an export writes.
inline QStringList export_leftovers(const QString &folder = QStringLiteral("."))
{
    return QDir(folder).entryList({QStringLiteral("单词卡片*"), QStringLiteral("*.part")},
                                  QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace deck_fixture
