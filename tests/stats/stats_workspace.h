#pragma once

// A fresh working directory and resource folder for one test, and SQLite
// fixtures written by Python's sqlite3 module (a writer we did not write).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// Emulates a Chinese Windows system: the system code page is GBK. Qt also
// encodes file names with it, so declare this before the StatsWorkspace that
// it covers, to remove that workspace's files under the same encoding.
class GbkLocale
{
public:
    GbkLocale() : m_previous(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
    }
    ~GbkLocale() { QTextCodec::setCodecForLocale(m_previous); }
    GbkLocale(const GbkLocale &) = delete;
    GbkLocale &operator=(const GbkLocale &) = delete;

private:
    QTextCodec *m_previous;
};

class StatsWorkspace
{
public:
    StatsWorkspace() : m_old_cwd(QDir::currentPath())
    {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("res/data"));
        root.mkpath(QStringLiteral("work"));
        QDir::setCurrent(work());
        qputenv("LEXMORA_RESOURCE_DIR", resources().toUtf8());
    }
    ~StatsWorkspace()
    {
        QDir::setCurrent(m_old_cwd);
        qunsetenv("LEXMORA_RESOURCE_DIR");
    }
    StatsWorkspace(const StatsWorkspace &) = delete;
    StatsWorkspace &operator=(const StatsWorkspace &) = delete;

    QString work() const { return m_dir.filePath(QStringLiteral("work")); }
    QString resources() const { return m_dir.filePath(QStringLiteral("res")); }
    QString lemma_map_path() const
    {
        return resources() + QStringLiteral("/data/lemma.en.r2a.csv");
    }
    QString small_dict_path() const { return resources() + QStringLiteral("/data/Qt.dll"); }

    static bool write_file(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray read_bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The forms (first column) of the shipped lemma map, in file order: real
    // words, most of them in the dictionary, each with its lemma.
    static QStringList shipped_lemma_forms()
    {
        QStringList forms;
        const QList<QByteArray> lines =
            read_bytes(QStringLiteral(LEXMORA_SOURCE_DIR "/data/lemma.en.r2a.csv")).split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const int comma = lines.at(i).indexOf(',');
            if (comma > 0)
                forms.append(QString::fromUtf8(lines.at(i).left(comma)));
        }
        return forms;
    }

    // Lemma map rows as "form,lemma" lines under the usual header.
    bool write_lemma_map(const QByteArray &rows) const
    {
        return write_file(lemma_map_path(), "after_word,real_word\n" + rows);
    }

    // Runs an SQL script against a new database at `path` with /usr/bin/python3.
    static bool make_sqlite(const QString &path, const QString &sql)
    {
        QFile::remove(path);
        return run_sql(path, sql);
    }

    // Runs an SQL script against the database at `path` (made when missing)
    // with Python's sqlite3, a writer we did not write.
    static bool run_sql(const QString &path, const QString &sql)
    {
        QProcess python;
        python.start(QString::fromLocal8Bit(qgetenv("LEXMORA_PYTHON").isEmpty()
                                                ? QByteArray("/usr/bin/python3")
                                                : qgetenv("LEXMORA_PYTHON")),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys\n"
                                     "con = sqlite3.connect(sys.argv[1])\n"
                                     "con.executescript(sys.stdin.read())\n"
                                     "con.commit()\n"
                                     "con.close()\n"),
                      path});
        if (!python.waitForStarted())
            return false;
        python.write(sql.toUtf8());
        python.closeWriteChannel();
        if (!python.waitForFinished(60000) || python.exitCode() != 0) {
            qWarning("python sqlite3 failed: %s", python.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // A built-in dictionary with the given INSERT statements.
    bool make_small_dict(const QString &inserts) const
    {
        return make_sqlite(small_dict_path(),
                           QStringLiteral("CREATE TABLE englishwords (word TEXT, phonetic TEXT, "
                                          "meaning TEXT);\n") +
                               inserts);
    }

    // A large dictionary in the working directory with the stardict schema.
    static bool make_big_dict(const QString &inserts,
                              const QString &path = QStringLiteral("big_data.rsf"))
    {
        return make_sqlite(
            path, QStringLiteral("CREATE TABLE stardict (id INTEGER PRIMARY KEY, word VARCHAR(64) "
                                 "COLLATE NOCASE NOT NULL, sw TEXT, phonetic TEXT, definition "
                                 "TEXT, translation TEXT, pos TEXT, collins INTEGER, oxford "
                                 "INTEGER, tag TEXT, bnc INTEGER, frq INTEGER, exchange TEXT, "
                                 "detail TEXT, audio TEXT);\n"
                                 "CREATE INDEX stardict_word ON stardict (word);\n") +
                      inserts);
    }

private:
    QString m_old_cwd;
    QTemporaryDir m_dir;
};
