// The exported package and text file, read back by readers we did not
// write: Python's zipfile and sqlite3 (schema, note type, deck, every note
// and card, media), the npm package anki-reader; the same guids on a second
// export; sounds fetched from a stand-in service on 127.0.0.1; failures
// that leave no file; a killed export's temporary files removed by the
// next; the permissions of a plain new file; a real-size deck.

#include "../corpus/lock_holder.h"
#include "audio/user_agent_list.h"
#include "audio_fixtures.h"
#include "deck/deck_export.h"
#include "deck/package_zip.h"
#include "deck/text_sentences.h"
#include "deck_fixture.h"
#include "formats/zip_entry.h"
#include "small_filesystem.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace deck;

namespace {

QString fixture_text()
{
    return QString::fromUtf8(deck_fixture::kText);
}

DeckOptions top10(const QString &deck_name = QString())
{
    DeckOptions options;
    QString error;
    profile::add_known_set(QStringLiteral("top:10"), &options.known, &error);
    options.deck_name = deck_name;
    return options;
}

bool export_ok(const QString &text, const DeckOptions &options, ExportResult *result,
               const ExportCallbacks &callbacks = ExportCallbacks())
{
    QString error;
    if (!export_deck(text, options, callbacks, result, &error)) {
        qWarning("export failed: %s", qPrintable(error));
        return false;
    }
    return true;
}

QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

QStringList column_names(const QJsonObject &dump, const QString &table)
{
    QStringList out;
    for (const QJsonValue &column :
         dump.value(QStringLiteral("tables")).toObject().value(table).toArray())
        out << column.toArray().at(0).toString();
    return out;
}

QStringList guids(const QJsonObject &dump)
{
    QStringList out;
    for (const QJsonValue &note : dump.value(QStringLiteral("notes")).toArray())
        out << note.toObject().value(QStringLiteral("guid")).toString();
    return out;
}

// The one model and the deck that is not Anki's default.
QJsonObject only_model(const QJsonObject &dump)
{
    const QJsonObject models =
        dump.value(QStringLiteral("col")).toObject().value(QStringLiteral("models")).toObject();
    return models.size() == 1 ? models.begin().value().toObject() : QJsonObject();
}

QJsonObject own_deck(const QJsonObject &dump)
{
    const QJsonObject decks =
        dump.value(QStringLiteral("col")).toObject().value(QStringLiteral("decks")).toObject();
    for (auto it = decks.begin(); it != decks.end(); ++it) {
        if (it.key() != QLatin1String("1"))
            return it.value().toObject();
    }
    return QJsonObject();
}

// Spoken words by espeak-ng and lame in ./mp3, named as the download job names them.
bool make_pronunciation_folder(const QStringList &names)
{
    if (!QDir().mkpath(QStringLiteral("mp3")))
        return false;
    for (const QString &name : names) {
        const QString word = name.mid(5).chopped(4);
        if (!fixtures::make_word_mp3(word, QStringLiteral("mp3/") + name))
            return false;
    }
    return true;
}

QStringList sounds_in(const QJsonArray &notes)
{
    QStringList out;
    static const QRegularExpression sound(QStringLiteral("\\[sound:([^\\]]+)\\]"));
    for (const QJsonValue &note : notes) {
        for (const QString &field : strings(note.toObject().value(QStringLiteral("fields")))) {
            auto it = sound.globalMatch(field);
            while (it.hasNext())
                out << it.next().captured(1);
        }
    }
    return out;
}

} // namespace

class TestDeckPackage : public QObject
{
    Q_OBJECT

private slots:
    void read_back_by_python();
    void second_export_keeps_the_guids();
    void read_back_by_anki_reader();
    void missing_sounds_fetched_data();
    void missing_sounds_fetched();
    void failures_leave_no_file_data();
    void failures_leave_no_file();
    void stale_temporary_files_removed_data();
    void stale_temporary_files_removed();
    void killed_export_cleaned_up_by_the_next();
    void new_files_get_plain_permissions_data();
    void new_files_get_plain_permissions();
    void real_size();
    void lock_holder();
    void export_until_killed();
};

void TestDeckPackage::read_back_by_python()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(make_pronunciation_folder(
        {QStringLiteral("00000run.mp3"), QStringLiteral("00001Mice.mp3")}));
    ExportResult result;
    QVERIFY(export_ok(fixture_text(), top10(QStringLiteral("英语 阅读")), &result));
    QVERIFY(result.package.startsWith(QStringLiteral("单词卡片")));
    QVERIFY(result.package.endsWith(QStringLiteral(".apkg")));
    QCOMPARE(result.text_file, result.package.chopped(5) + QStringLiteral(".txt"));
    QCOMPARE(deck_fixture::export_leftovers(), (QStringList{result.package, result.text_file}));
    QCOMPARE(result.media_files, 2);

    const QJsonObject dump = deck_fixture::dump(result.package, {QStringLiteral("mp3")});
    QVERIFY(!dump.isEmpty());
    QVERIFY(dump.value(QStringLiteral("zip_test")).isNull()); // every entry's CRC holds
    QStringList entries;
    for (const QJsonValue &e : dump.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject entry = e.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        entries << name;
        // Sounds are stored as they are; the rest deflated.
        QCOMPARE(entry.value(QStringLiteral("compress")).toInt(), name.at(0).isDigit() ? 0 : 8);
    }
    QCOMPARE(entries, (QStringList{"collection.anki2", "media", "0", "1"}));
    const QJsonObject media = dump.value(QStringLiteral("media")).toObject();
    QCOMPARE(media.value(QStringLiteral("0")).toString(), QStringLiteral("lexmora_run.mp3"));
    QCOMPARE(media.value(QStringLiteral("1")).toString(), QStringLiteral("lexmora_mouse.mp3"));
    const QJsonObject sha1 = dump.value(QStringLiteral("media_sha1")).toObject();
    const QJsonObject sources = dump.value(QStringLiteral("sources")).toObject();
    QCOMPARE(sha1.value(QStringLiteral("0")), sources.value(QStringLiteral("00000run.mp3")));
    QCOMPARE(sha1.value(QStringLiteral("1")), sources.value(QStringLiteral("00001Mice.mp3")));

    // The schema Anki reads from packages.
    QCOMPARE(dump.value(QStringLiteral("integrity")).toString(), QStringLiteral("ok"));
    QCOMPARE(dump.value(QStringLiteral("tables")).toObject().keys(),
             (QStringList{"cards", "col", "graves", "notes", "revlog"}));
    QCOMPARE(column_names(dump, QStringLiteral("col")),
             (QStringList{"id", "crt", "mod", "scm", "ver", "dty", "usn", "ls", "conf", "models",
                          "decks", "dconf", "tags"}));
    QCOMPARE(column_names(dump, QStringLiteral("notes")),
             (QStringList{"id", "guid", "mid", "mod", "usn", "tags", "flds", "sfld", "csum",
                          "flags", "data"}));
    QCOMPARE(column_names(dump, QStringLiteral("cards")),
             (QStringList{"id", "nid", "did", "ord", "mod", "usn", "type", "queue", "due", "ivl",
                          "factor", "reps", "lapses", "left", "odue", "odid", "flags", "data"}));
    QCOMPARE(column_names(dump, QStringLiteral("revlog")),
             (QStringList{"id", "cid", "usn", "ease", "ivl", "lastIvl", "factor", "time", "type"}));
    QCOMPARE(column_names(dump, QStringLiteral("graves")), (QStringList{"usn", "oid", "type"}));
    QCOMPARE(strings(dump.value(QStringLiteral("indexes"))),
             (QStringList{"ix_cards_nid", "ix_cards_sched", "ix_cards_usn", "ix_notes_csum",
                          "ix_notes_usn", "ix_revlog_cid", "ix_revlog_usn"}));
    QCOMPARE(dump.value(QStringLiteral("col_rows")).toInt(), 1);
    const QJsonObject col = dump.value(QStringLiteral("col")).toObject();
    QCOMPARE(col.value(QStringLiteral("ver")).toInt(), 11);

    // The note type: the fields in order, one template, Word and Audio in
    // front and every other field behind.
    const QJsonObject model = only_model(dump);
    QCOMPARE(model.value(QStringLiteral("name")).toString(), QStringLiteral("Lexmora"));
    QStringList model_fields;
    for (const QJsonValue &f : model.value(QStringLiteral("flds")).toArray())
        model_fields << f.toObject().value(QStringLiteral("name")).toString();
    QCOMPARE(model_fields, (QStringList{"Word", "Phonetic", "Meaning", "Sentence", "Examples",
                                        "Audio", "Count", "Level"}));
    const QJsonArray templates = model.value(QStringLiteral("tmpls")).toArray();
    QCOMPARE(templates.size(), 1);
    const QString front = templates.at(0).toObject().value(QStringLiteral("qfmt")).toString();
    const QString back = templates.at(0).toObject().value(QStringLiteral("afmt")).toString();
    for (const QString &field : model_fields) {
        const bool in_front = field == QLatin1String("Word") || field == QLatin1String("Audio");
        QCOMPARE(front.contains(QStringLiteral("{{") + field + QStringLiteral("}}")), in_front);
        if (!in_front)
            QVERIFY2(back.contains(QStringLiteral("{{") + field + QStringLiteral("}}")),
                     qPrintable(field));
    }
    QVERIFY(back.contains(QStringLiteral("{{FrontSide}}")));

    // The deck by its name; the model and the collection point at it.
    const QJsonObject deck = own_deck(dump);
    QCOMPARE(deck.value(QStringLiteral("name")).toString(), QStringLiteral("英语 阅读"));
    const qint64 did = qint64(deck.value(QStringLiteral("id")).toDouble());
    QVERIFY(did > 1);
    QCOMPARE(qint64(model.value(QStringLiteral("did")).toDouble()), did);
    QCOMPARE(qint64(col.value(QStringLiteral("conf"))
                        .toObject()
                        .value(QStringLiteral("curDeck"))
                        .toDouble()),
             did);
    QVERIFY(col.value(QStringLiteral("dconf")).toObject().contains(QStringLiteral("1")));
    const qint64 mid = qint64(model.value(QStringLiteral("id")).toDouble());

    // Every note as made, one new card each in the deck's order.
    const QJsonArray notes = dump.value(QStringLiteral("notes")).toArray();
    QCOMPARE(notes.size(), result.notes.size());
    QCOMPARE(dump.value(QStringLiteral("note_rows")).toInt(), result.notes.size());
    const QJsonArray cards = dump.value(QStringLiteral("cards")).toArray();
    QCOMPARE(cards.size(), notes.size());
    QSet<QString> seen_guids;
    for (int i = 0; i < notes.size(); ++i) {
        const QJsonObject note = notes.at(i).toObject();
        const DeckNote &made = result.notes.at(i);
        QCOMPARE(strings(note.value(QStringLiteral("fields"))), made.fields());
        QCOMPARE(note.value(QStringLiteral("tags")).toString(),
                 QLatin1Char(' ') + made.tags().join(QLatin1Char(' ')) + QLatin1Char(' '));
        QCOMPARE(note.value(QStringLiteral("sfld")).toString(), made.word);
        QCOMPARE(note.value(QStringLiteral("csum")), note.value(QStringLiteral("csum_expected")));
        QCOMPARE(qint64(note.value(QStringLiteral("mid")).toDouble()), mid);
        seen_guids.insert(note.value(QStringLiteral("guid")).toString());
        const QJsonObject card = cards.at(i).toObject();
        QCOMPARE(card.value(QStringLiteral("nid")), note.value(QStringLiteral("id")));
        QCOMPARE(qint64(card.value(QStringLiteral("did")).toDouble()), did);
        QCOMPARE(card.value(QStringLiteral("ord")).toInt(), 0);
        QCOMPARE(card.value(QStringLiteral("due")).toInt(), i + 1);
        QCOMPARE(card.value(QStringLiteral("type")).toInt(), 0);
        QCOMPARE(card.value(QStringLiteral("queue")).toInt(), 0);
    }
    QCOMPARE(seen_guids.size(), notes.size());
    QCOMPARE(strings(notes.at(0).toObject().value(QStringLiteral("fields"))).at(Sentence),
             QStringLiteral("The cats <b>ran</b>."));
    // Every sound a note names is in the media map and in the archive.
    const QStringList sounds = sounds_in(notes);
    QCOMPARE(sounds, (QStringList{"lexmora_run.mp3", "lexmora_mouse.mp3"}));
    for (const QString &sound : sounds) {
        bool found = false;
        for (auto it = media.begin(); it != media.end(); ++it)
            found = found || (it.value().toString() == sound && entries.contains(it.key()));
        QVERIFY2(found, qPrintable(sound));
    }

    // The text file: Anki's header lines, then the same notes.
    QFile text(result.text_file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(
        lines.mid(0, 3),
        (QStringList{"#separator:tab", "#html:true",
                     "#columns:Word\tPhonetic\tMeaning\tSentence\tExamples\tAudio\tCount\tLevel"}));
    QCOMPARE(lines.size(), 3 + result.notes.size() + 1);
    QCOMPARE(lines.last(), QString());
    QCOMPARE(lines.at(3), QStringLiteral("run\trʌn\tv. 跑<br> n. 奔跑\tThe cats <b>ran</b>.\t\t"
                                         "[sound:lexmora_run.mp3]\t3\t四级"));
    QCOMPARE(lines.at(6), QStringLiteral("b\t\t\tA zebra &lt;<b>b</b>&gt;ran&lt;/b&gt;!\t\t\t2\t"));
    for (int i = 0; i < result.notes.size(); ++i)
        QCOMPARE(lines.at(3 + i).split(QLatin1Char('\t')), result.notes.at(i).fields());
}

void TestDeckPackage::second_export_keeps_the_guids()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QJsonObject dumps[4];
    const DeckOptions options[4] = {top10(), top10(), top10(QStringLiteral("Other")), top10()};
    QVector<ExportResult> results(4);
    for (int k = 0; k < 4; ++k) {
        // Each in a folder of its own: the same second would give the same name.
        QTemporaryDir folder;
        QVERIFY(QDir::setCurrent(folder.path()));
        DeckOptions o = options[k];
        if (k == 3)
            o.limit = 3; // fewer notes: the same words keep their guids
        QVERIFY(export_ok(fixture_text(), o, &results[k]));
        dumps[k] = deck_fixture::dump(results[k].package);
        QVERIFY(!dumps[k].isEmpty());
        QVERIFY(QDir::setCurrent(ws.work()));
    }
    QCOMPARE(guids(dumps[0]).size(), 7);
    QCOMPARE(guids(dumps[1]), guids(dumps[0]));
    QCOMPARE(only_model(dumps[1]).value(QStringLiteral("id")),
             only_model(dumps[0]).value(QStringLiteral("id")));
    QCOMPARE(own_deck(dumps[1]).value(QStringLiteral("id")),
             own_deck(dumps[0]).value(QStringLiteral("id")));
    QCOMPARE(own_deck(dumps[0]).value(QStringLiteral("name")).toString(),
             QStringLiteral("Lexmora"));
    // Another deck: other guids for the same words, the same note type.
    for (const QString &guid : guids(dumps[2]))
        QVERIFY(!guids(dumps[0]).contains(guid));
    QCOMPARE(only_model(dumps[2]).value(QStringLiteral("id")),
             only_model(dumps[0]).value(QStringLiteral("id")));
    QVERIFY(own_deck(dumps[2]).value(QStringLiteral("id")) !=
            own_deck(dumps[0]).value(QStringLiteral("id")));
    QCOMPARE(guids(dumps[3]), guids(dumps[0]).mid(0, 3));
}

void TestDeckPackage::read_back_by_anki_reader()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(make_pronunciation_folder({QStringLiteral("00000run.mp3")}));
    ExportResult result;
    QVERIFY(export_ok(fixture_text(), top10(QStringLiteral("阅读")), &result));
    QString error;
    const QJsonObject read = deck_fixture::read_with_anki_reader(result.package, &error);
    QVERIFY2(!read.isEmpty(), qPrintable(error));

    const QJsonArray models = read.value(QStringLiteral("models")).toArray();
    QCOMPARE(models.size(), 1);
    QCOMPARE(models.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("Lexmora"));
    QCOMPARE(strings(models.at(0).toObject().value(QStringLiteral("fields"))), field_names());
    QCOMPARE(models.at(0).toObject().value(QStringLiteral("templates")).toInt(), 1);

    QJsonArray cards;
    QStringList deck_names;
    for (const QJsonValue &d : read.value(QStringLiteral("decks")).toArray()) {
        deck_names << d.toObject().value(QStringLiteral("name")).toString();
        if (deck_names.last() == QStringLiteral("阅读"))
            cards = d.toObject().value(QStringLiteral("cards")).toArray();
    }
    QVERIFY2(deck_names.contains(QStringLiteral("阅读")), qPrintable(deck_names.join(',')));
    QCOMPARE(cards.size(), result.notes.size());
    QHash<QString, QJsonObject> by_word;
    for (const QJsonValue &c : cards) {
        const QJsonObject card = c.toObject();
        by_word.insert(card.value(QStringLiteral("fields"))
                           .toObject()
                           .value(QStringLiteral("Word"))
                           .toString(),
                       card);
    }
    for (const DeckNote &note : result.notes) {
        const QJsonObject card = by_word.value(note.word);
        const QJsonObject fields = card.value(QStringLiteral("fields")).toObject();
        const QStringList expected = note.fields();
        for (int f = 0; f < FieldCount; ++f)
            QCOMPARE(fields.value(field_names().at(f)).toString(), expected.at(f));
        // Rendered by the reader: the word (and its sound) in front, the
        // meaning and the sentence behind.
        const QString question = card.value(QStringLiteral("question")).toString();
        const QString answer = card.value(QStringLiteral("answer")).toString();
        QVERIFY2(question.contains(QStringLiteral(">") + note.word + QStringLiteral("<")),
                 qPrintable(question));
        QCOMPARE(question.contains(QStringLiteral("[sound:")), !note.audio_path.isEmpty());
        QVERIFY(!question.contains(note.sentence));
        QVERIFY2(answer.contains(note.sentence), qPrintable(answer));
        QVERIFY(answer.contains(note.meaning));
    }
    const QJsonObject media = read.value(QStringLiteral("media")).toObject();
    QCOMPARE(media.keys(), QStringList{QStringLiteral("lexmora_run.mp3")});
    QCOMPARE(qint64(media.value(QStringLiteral("lexmora_run.mp3")).toDouble()),
             QFileInfo(QStringLiteral("mp3/00000run.mp3")).size());
}

void TestDeckPackage::missing_sounds_fetched_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<bool>("service");
    QTest::addColumn<QStringList>("fetched"); // words with a sound fetched
    QTest::addColumn<QStringList>("messages");

    // ./mp3 holds run; the other notes' words are asked for in note order.
    const QStringList all{"mouse", "cat", "b", "dog", "do", "zebra"};
    QTest::addRow("every word") << QString() << true << all << QStringList();
    QTest::addRow("refused at the third")
        << QStringLiteral("{\"status\": {\"3\": 404}}") << true << QStringList{"mouse", "cat"}
        << QStringList{QStringLiteral("网络请求过于频繁，请将网络请求时间调大再重试。"),
                       QStringLiteral("发音下载未完成：单词“b”的请求返回状态404，已下载2个单词，"
                                      "其余单词没有发音。")};
    QTest::addRow("cut off at the first")
        << QStringLiteral("{\"words\": {\"mouse\": {\"mode\": \"broken\"}}}") << true
        << QStringList()
        << QStringList{QStringLiteral("单词“mouse”下载失败："),
                       QStringLiteral("发音下载未完成：已下载0个单词，其余单词没有发音。")};
    QTest::addRow("no service address")
        << QString() << false << QStringList()
        << QStringList{
               QStringLiteral("未设置发音服务地址（LEXMORA_VOICE_URL），无法下载单词mp3。")};
}

void TestDeckPackage::missing_sounds_fetched()
{
    QFETCH(QString, plan);
    QFETCH(bool, service);
    QFETCH(QStringList, fetched);
    QFETCH(QStringList, messages);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(make_pronunciation_folder({QStringLiteral("00000run.mp3")}));
    fixtures::VoiceServer server(plan);
    QVERIFY(server.port() > 0);
    for (const QString &word : QStringList{"mouse", "cat", "dog"})
        QVERIFY(fixtures::make_word_mp3(word, server.voice_path(word)));
    QVERIFY(fixtures::make_word_mp3(QStringLiteral("default"), server.default_voice()));
    qputenv("LEXMORA_VOICE_URL", service ? server.url().toUtf8() : QByteArray());

    DeckOptions options = top10();
    options.download = true;
    options.download_interval_s = 0;
    options.download_timeout_ms = 5000;
    QStringList said;
    ExportCallbacks callbacks;
    callbacks.message = [&said](const QString &text) { said << text; };
    ExportResult result;
    QVERIFY(export_ok(fixture_text(), options, &result, callbacks));
    qunsetenv("LEXMORA_VOICE_URL");
    QCOMPARE(result.fetch_complete, messages.isEmpty());
    QCOMPARE(said.size(), messages.size());
    for (int i = 0; i < said.size(); ++i)
        QVERIFY2(said.at(i).startsWith(messages.at(i)), qPrintable(said.at(i)));

    // The pronunciation folder is left as it was; the fetched sounds have a
    // folder of the deck's own, named after the package.
    QCOMPARE(QDir(QStringLiteral("mp3")).entryList(QDir::Files), QStringList{"00000run.mp3"});
    const QString folder = result.package.chopped(5) + QStringLiteral("_mp3");
    QStringList expected_files;
    for (int i = 0; i < fetched.size(); ++i)
        expected_files
            << QStringLiteral("%1%2.mp3").arg(i, 5, 10, QLatin1Char('0')).arg(fetched.at(i));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), expected_files);
    QCOMPARE(result.sound_folder.isEmpty(), fetched.isEmpty());
    QCOMPARE(QFileInfo::exists(folder), !fetched.isEmpty());

    // Requests as the download job makes them, in note order.
    if (service && plan.isEmpty()) {
        QStringList paths;
        const QSet<QString> agents = [] {
            QSet<QString> set;
            for (const char *agent : user_agent_list)
                set.insert(QString::fromLatin1(agent));
            return set;
        }();
        for (const QJsonObject &r : server.requests()) {
            const QString path = r.value(QStringLiteral("path")).toString();
            if (!paths.contains(path))
                paths << path;
            const QJsonObject headers = r.value(QStringLiteral("headers")).toObject();
            QVERIFY(agents.contains(headers.value(QStringLiteral("User-Agent")).toString()));
            QVERIFY(!headers.contains(QStringLiteral("Cookie")));
        }
        QStringList expected_paths;
        for (const QString &word : fetched)
            expected_paths << QStringLiteral("/dictvoice?type=2&audio=") + word;
        QCOMPARE(paths, expected_paths);
    }

    // The package holds the sound of run and of every word fetched, as the
    // service sent it.
    QStringList with_sound;
    for (const DeckNote &note : result.notes) {
        if (!note.audio_path.isEmpty())
            with_sound << note.word;
    }
    QCOMPARE(with_sound, QStringList{QStringLiteral("run")} + fetched);
    const QJsonObject dump = deck_fixture::dump(result.package);
    QCOMPARE(dump.value(QStringLiteral("media")).toObject().size(), 1 + fetched.size());
    const QJsonObject sha1 = dump.value(QStringLiteral("media_sha1")).toObject();
    for (int i = 0; i < fetched.size(); ++i) {
        QFile voice(QFileInfo::exists(server.voice_path(fetched.at(i)))
                        ? server.voice_path(fetched.at(i))
                        : server.default_voice());
        QVERIFY(voice.open(QIODevice::ReadOnly));
        QCOMPARE(sha1.value(QString::number(i + 1)).toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(voice.readAll(), QCryptographicHash::Sha1).toHex()));
    }
}

void TestDeckPackage::failures_leave_no_file_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::addRow("no zip module") << "module"
                                   << "lexmora_zip";
    QTest::addRow("stopped while packing") << "stop"
                                           << "导出已中止";
    QTest::addRow("name taken") << "taken"
                                << "已存在";
    QTest::addRow("a full disk") << "full"
                                 << "";
    // The package fits, the text file beside it does not: the package goes.
    QTest::addRow("room for the package only") << "room"
                                               << "";
}

void TestDeckPackage::failures_leave_no_file()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    const bool small = failure == QLatin1String("full") || failure == QLatin1String("room");
    const QString small_dir = small_fs::mounted_dir();
    if (small && small_dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(QStringLiteral("failures_leave_no_file:") +
                                                         QString::fromUtf8(QTest::currentDataTag()),
                                                     &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(make_pronunciation_folder(
        {QStringLiteral("00000run.mp3"), QStringLiteral("00001mice.mp3")}));
    ExportCallbacks callbacks;
    QTemporaryDir empty;
    if (failure == QLatin1String("module"))
        zip_entry::set_module_folder_for_tests(empty.path());
    if (failure == QLatin1String("stop")) {
        // Once the first sound is in, the user closes the dialog.
        auto packed = std::make_shared<int>(0);
        callbacks.progress = [packed](int value, int maximum, const QString &stage) {
            if (stage == QStringLiteral("正在写入卡片包") && maximum > 0 && value >= 1)
                *packed = 1;
        };
        callbacks.stop = [packed] { return *packed != 0; };
    }
    if (failure == QLatin1String("taken")) {
        // Another export in the same second: nothing of it may be replaced.
        for (int i = 0; i < 3; ++i) {
            const QString stamp = QDateTime::currentDateTime().addSecs(i).toString(
                QStringLiteral("yyyy-MM-dd-HH_mm_ss"));
            QVERIFY(QDir().mkdir(sound_folder_name(stamp)));
        }
    }
    QString work = ws.work();
    if (small) {
        work = small_dir;
        QVERIFY(QDir::setCurrent(work));
        QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
        QVERIFY(QFile::copy(ws.work() + QStringLiteral("/mp3/00000run.mp3"),
                            QStringLiteral("mp3/00000run.mp3")));
        QVERIFY(small_fs::fill_up(work));
        if (failure == QLatin1String("room"))
            QVERIFY(QFile::resize(QStringLiteral("filler"),
                                  QFileInfo(QStringLiteral("filler")).size() - 60 * 1024));
    }
    const QStringList before =
        QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);

    DeckOptions options = top10();
    ExportResult result;
    QString error;
    const bool ok = export_deck(fixture_text(), options, callbacks, &result, &error);
    zip_entry::set_module_folder_for_tests(QString());
    QVERIFY(!ok);
    QVERIFY2(error.contains(reason), qPrintable(error));
    if (small) // SQLite, libzip or the text file tells of the full disk
        QVERIFY2(error.contains(small_fs::no_space_text()) ||
                     error.contains(QStringLiteral("disk is full")),
                 qPrintable(error));
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             before);
    QVERIFY(QDir::setCurrent(ws.work()));
}

void TestDeckPackage::stale_temporary_files_removed_data()
{
    QTest::addColumn<QString>("kind"); // what the temporary file becomes
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("kept");
    // An export killed half-way leaves its file and its lock; an older build
    // left files without locks.
    for (const char *kind : {".zip.part", ".anki2.part", ".txt.part"}) {
        QTest::addRow("%s, no lock", kind) << kind << "none" << true << false;
        QTest::addRow("%s, killed export", kind) << kind << "dead" << true << false;
        QTest::addRow("%s, killed export, lock only", kind) << kind << "dead" << false << false;
        QTest::addRow("%s, export running in another process", kind)
            << kind << "live" << true << true;
    }
}

// A later export removes the leftovers of earlier ones, and never the file
// of an export that is still running; files of other kinds stay.
void TestDeckPackage::stale_temporary_files_removed()
{
    QFETCH(QString, kind);
    QFETCH(QString, owner);
    QFETCH(bool, file);
    QFETCH(bool, kept);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    const QString part = QStringLiteral("deck-Ab3dE9") + kind;
    const QString lock = part + QStringLiteral(".lock");
    const QStringList others{
        QStringLiteral(".lexmora-Ab3dE9.part"), QStringLiteral("profile-Ab3dE9.xlsx.part"),
        QStringLiteral("deck-notes.zip.part"), QStringLiteral("deck-Ab3dE9.zip"),
        QStringLiteral("deck-Ab3dE9.apkg.part")};
    for (const QString &name : others)
        QVERIFY(StatsWorkspace::write_file(name, "keep"));
    if (file)
        QVERIFY(StatsWorkspace::write_file(part, "PK half a deck"));
    lock_holder::Holder holder;
    if (owner != QLatin1String("none"))
        QVERIFY(holder.start(QDir::current().filePath(lock)));
    if (owner == QLatin1String("dead"))
        holder.kill();
    QCOMPARE(QFileInfo::exists(lock), owner != QLatin1String("none"));

    ExportResult result;
    QVERIFY(export_ok(fixture_text(), top10(), &result));

    QCOMPARE(QFileInfo::exists(part), kept && file);
    QCOMPARE(QFileInfo::exists(lock), kept);
    QStringList expected = others;
    expected << result.package << result.text_file;
    if (kept)
        expected << part << lock;
    expected.sort();
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// An export killed while it packs (in a process of its own, as a user ends
// the program) leaves its temporary files; the next export in that folder
// removes them and leaves only its own package and text file.
void TestDeckPackage::killed_export_cleaned_up_by_the_next()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("text.txt"), deck_fixture::kText));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LEXMORA_EXPORT_UNTIL_KILLED"), ws.work());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("export_until_killed")});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (!out.contains("packing") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    QVERIFY2(out.contains("packing"), out.constData());
    child.kill();
    QVERIFY(child.waitForFinished());

    // The collection and the package it was being packed into, each with its lock.
    const QDir::Filters all = QDir::Files | QDir::Hidden;
    for (const char *kind : {".anki2.part", ".zip.part"}) {
        const QStringList left =
            QDir().entryList({QStringLiteral("deck-??????") + QLatin1String(kind)}, all);
        QCOMPARE(left.size(), 1);
        QVERIFY(QFileInfo::exists(left.at(0) + QStringLiteral(".lock")));
    }
    QCOMPARE(QDir().entryList({QStringLiteral("deck-*")}, all).size(), 4);
    // It had not got as far as the package.
    QCOMPARE(QDir().entryList({QStringLiteral("单词卡片*")}, all), QStringList());

    ExportResult result;
    QVERIFY(export_ok(fixture_text(), top10(), &result));
    QStringList expected{QStringLiteral("text.txt"), result.package, result.text_file};
    expected.sort();
    QCOMPARE(QDir().entryList(all, QDir::Name), expected);
}

void TestDeckPackage::new_files_get_plain_permissions_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    QTest::addRow("umask 022") << 022 << 0644;
    QTest::addRow("umask 027") << 027 << 0640;
}

// The package and the text file get the permissions a plain new file gets
// (as every other output does), not those of a private temporary file (0600).
void TestDeckPackage::new_files_get_plain_permissions()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a Unix thing");
#else
    QFETCH(int, mask);
    QFETCH(int, mode);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    const mode_t old_mask = ::umask(mode_t(mask));
    ExportResult result;
    const bool exported = export_ok(fixture_text(), top10(), &result);
    ::umask(old_mask);
    QVERIFY(exported);
    for (const QString &path : {result.package, result.text_file}) {
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), mode);
    }
#endif
}

void TestDeckPackage::real_size()
{
    // The shipped dictionary and lemma map; about 5 MB of words drawn from
    // the map's forms with a Zipf-like skew, in sentences and lines.
    const QString old_cwd = QDir::currentPath();
    QTemporaryDir work;
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([&old_cwd] { QDir::setCurrent(old_cwd); });
    QStringList forms;
    const QSet<QString> stems = {"don",    "doesn",  "didn",    "isn",   "aren",
                                 "wasn",   "weren",  "haven",   "hasn",  "hadn",
                                 "couldn", "wouldn", "shouldn", "mustn", "needn"};
    static const QRegularExpression letters(QStringLiteral("^[a-z]{3,}$"));
    for (const QString &form : StatsWorkspace::shipped_lemma_forms()) {
        if (letters.match(form).hasMatch() && !stems.contains(form))
            forms << form;
    }
    QVERIFY(forms.size() > 30000);
    QRandomGenerator random(270527);
    QString text;
    text.reserve(5 * 1024 * 1024 + 100);
    int in_sentence = 0;
    while (text.size() < 5 * 1024 * 1024) {
        const double u = random.generateDouble();
        QString word = forms.at(int(30000 * u * u));
        if (in_sentence == 0)
            word[0] = word.at(0).toUpper();
        text += word;
        if (++in_sentence > 4 + random.bounded(20)) {
            text += random.bounded(6) == 0 ? QStringLiteral(".\n") : QStringLiteral(". ");
            in_sentence = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    {
        QFile file(QStringLiteral("text.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Sounds for every other note among the first 4,000: one spoken word,
    // each copy made unique by its last bytes.
    DeckOptions options;
    options.limit = 5000;
    QVector<DeckNote> planned;
    QString error;
    QVERIFY2(make_notes(text, options, &planned, StopFn(), &error), qPrintable(error));
    QCOMPARE(planned.size(), 5000);
    QVERIFY(fixtures::make_word_mp3(QStringLiteral("word"), QStringLiteral("voice.mp3")));
    QFile voice_file(QStringLiteral("voice.mp3"));
    QVERIFY(voice_file.open(QIODevice::ReadOnly));
    const QByteArray voice = voice_file.readAll();
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QHash<QString, QString> source_of; // word -> file name
    for (int i = 0; i < 4000; i += 2) {
        const QString name =
            QStringLiteral("%1%2.mp3").arg(i, 5, 10, QLatin1Char('0')).arg(planned.at(i).word);
        QFile file(QStringLiteral("mp3/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(voice + QByteArray::number(i).rightJustified(16, '#'));
        source_of.insert(planned.at(i).word, name);
    }

    ExportResult result;
    QVERIFY(export_ok(text, options, &result));
    QCOMPARE(result.notes.size(), 5000);
    // A note takes the file of its lemma, else of the form its sentence
    // shows (a few forms are other notes' lemmas).
    QHash<QString, QString> expected_source;
    for (const DeckNote &note : result.notes) {
        const QString source = source_of.contains(note.word) ? source_of.value(note.word)
                                                             : source_of.value(note.form.toLower());
        if (!source.isEmpty())
            expected_source.insert(note.word, source);
    }
    QVERIFY(expected_source.size() >= 2000);
    QCOMPARE(result.media_files, expected_source.size());

    const QJsonObject dump = deck_fixture::dump(result.package, {QStringLiteral("mp3")});
    QCOMPARE(dump.value(QStringLiteral("integrity")).toString(), QStringLiteral("ok"));
    const QJsonArray notes = dump.value(QStringLiteral("notes")).toArray();
    QCOMPARE(notes.size(), 5000);
    const QJsonObject media = dump.value(QStringLiteral("media")).toObject();
    const QJsonObject sha1 = dump.value(QStringLiteral("media_sha1")).toObject();
    const QJsonObject sources = dump.value(QStringLiteral("sources")).toObject();
    QCOMPARE(media.size(), expected_source.size());
    QHash<QString, QString> key_of; // media name -> archive entry
    for (auto it = media.begin(); it != media.end(); ++it)
        key_of.insert(it.value().toString(), it.key());
    // Words and counts as Python counts them: lower-cased a-z runs, each
    // looked up once in the shipped lemma map, most frequent first, ties by
    // first occurrence.
    QProcess python;
    python.start(deck_fixture::python(),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, re, sys\n"
                                 "text = open(sys.argv[1], encoding='utf-8').read()\n"
                                 "m = {r['after_word']: r['real_word'] for r in "
                                 "csv.DictReader(open(sys.argv[2], encoding='utf-8'))}\n"
                                 "counts, first = {}, {}\n"
                                 "for i, t in enumerate(re.findall('[a-z]+', text.lower())):\n"
                                 "    w = m.get(t, t)\n"
                                 "    counts[w] = counts.get(w, 0) + 1\n"
                                 "    first.setdefault(w, i)\n"
                                 "order = sorted(counts, key=lambda w: (-counts[w], first[w]))\n"
                                 "json.dump([[w, counts[w]] for w in order[:5000]], sys.stdout)\n"),
                  QStringLiteral("text.txt"),
                  QStringLiteral(LEXMORA_BIN_DIR "/data/lemma.en.r2a.csv")});
    QVERIFY(python.waitForFinished(300000));
    const QJsonArray counted = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(counted.size(), 5000);
    int sounds = 0;
    for (int i = 0; i < 5000; ++i) {
        const QStringList fields = strings(notes.at(i).toObject().value(QStringLiteral("fields")));
        QCOMPARE(fields.at(Word), counted.at(i).toArray().at(0).toString());
        QCOMPARE(fields.at(Count).toInt(), counted.at(i).toArray().at(1).toInt());
        QCOMPARE(fields.at(Sentence).count(QStringLiteral("<b>")), 1);
        // Letters, blanks and full stops only: the field is the sentence and <b></b>.
        QVERIFY(fields.at(Sentence).size() <= text_sentences::kMaxSentence + 7);
        const QString sound = fields.at(Audio);
        const QString source = expected_source.value(fields.at(Word));
        QCOMPARE(sound.isEmpty(), source.isEmpty());
        if (!sound.isEmpty()) {
            ++sounds;
            const QString name = sound.mid(7).chopped(1); // [sound:NAME]
            QVERIFY2(key_of.contains(name), qPrintable(name));
            QCOMPARE(sha1.value(key_of.value(name)), sources.value(source));
        }
    }
    QCOMPARE(sounds, expected_source.size());
    // The profile's learn-next list (to 98%) is where the deck begins.
    profile::VocabularyProfile learn;
    QVERIFY(make_profile(text, profile::ProfileInput(), &learn, &error));
    QVERIFY(learn.next.size() > 1000);
    for (int i = 0; i < std::min(int(learn.next.size()), 5000); ++i)
        QCOMPARE(result.notes.at(i).word, learn.next.at(i).lemma);
}

void TestDeckPackage::lock_holder()
{
    if (!lock_holder::hold_lock_when_asked())
        QSKIP("runs only as the export in another process of stale_temporary_files_removed");
}

// In the process that killed_export_cleaned_up_by_the_next starts: an export
// of its folder's text that says "packing" once the collection is in the
// package and waits there until it is killed.
void TestDeckPackage::export_until_killed()
{
    const QString folder = qEnvironmentVariable("LEXMORA_EXPORT_UNTIL_KILLED");
    if (folder.isEmpty())
        QSKIP("runs only as the export in another process of killed_export_cleaned_up_by_the_next");
    QVERIFY(QDir::setCurrent(folder));
    ExportCallbacks callbacks;
    callbacks.progress = [](int value, int maximum, const QString &stage) {
        if (stage == QStringLiteral("正在写入卡片包") && maximum > 0 && value >= 1) {
            std::fputs("packing\n", stdout);
            std::fflush(stdout);
            QThread::sleep(300);
        }
    };
    ExportResult result;
    QString error;
    export_deck(QString::fromUtf8(StatsWorkspace::read_bytes(QStringLiteral("text.txt"))), top10(),
                callbacks, &result, &error);
    QFAIL("the export was not killed");
}

QTEST_GUILESS_MAIN(TestDeckPackage)
#include "tst_deck_package.moc"
