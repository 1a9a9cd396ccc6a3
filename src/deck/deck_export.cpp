#include "deck/deck_export.h"

#include "common/locked_temp_file.h"
#include "common/timestamp.h"
#include "deck/package_zip.h"
#include "deck/pronunciations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace deck {

namespace {

const char kFront[] = "<div class=\"word\">{{Word}}</div>\n{{Audio}}\n";
const char kBack[] =
    "{{FrontSide}}\n\n<hr id=answer>\n\n"
    "{{#Phonetic}}<div class=\"phonetic\">[{{Phonetic}}]</div>{{/Phonetic}}\n"
    "<div class=\"meaning\">{{Meaning}}</div>\n"
    "{{#Sentence}}<div class=\"sentence\">{{Sentence}}</div>{{/Sentence}}\n"
    "{{#Examples}}<div class=\"examples\">{{Examples}}</div>{{/Examples}}\n"
    "<div class=\"info\">文中出现 {{Count}} 次{{#Level}} · {{Level}}{{/Level}}</div>\n";
const char kCss[] = ".card { font-family: Arial, \"Microsoft YaHei\", sans-serif; font-size: 20px;"
                    " text-align: center; color: black; background-color: white; }\n"
                    ".word { font-size: 32px; font-weight: bold; }\n"
                    ".phonetic { color: #555; }\n"
                    ".meaning { margin: 8px 0; }\n"
                    ".sentence, .examples { text-align: left; font-size: 16px; margin: 8px 0; }\n"
                    ".sentence b { color: #c0392b; }\n"
                    ".examples { color: #555; }\n"
                    ".info { font-size: 12px; color: #888; }\n";

QString flat(QString field)
{
    for (QChar &c : field) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return field;
}

// Removes what an export has written so far unless it is let go.
class Leftovers
{
public:
    ~Leftovers()
    {
        for (const QString &file : m_files)
            QFile::remove(file);
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }
    void add_file(const QString &path) { m_files << path; }
    void set_folder(const QString &path) { m_folder = path; }
    void keep(const QString &path) { m_files.removeAll(path); }
    void keep_folder() { m_folder.clear(); }

private:
    QStringList m_files;
    QString m_folder;
};

} // namespace

QString package_name(const QString &timestamp)
{
    return QStringLiteral("单词卡片") + timestamp + QStringLiteral(".apkg");
}

QString text_file_name(const QString &timestamp)
{
    return QStringLiteral("单词卡片") + timestamp + QStringLiteral(".txt");
}

QString sound_folder_name(const QString &timestamp)
{
    return QStringLiteral("单词卡片") + timestamp + QStringLiteral("_mp3");
}

anki_collection::NoteType note_type()
{
    anki_collection::NoteType type;
    type.name = QStringLiteral("Lexmora");
    type.fields = field_names();
    type.front = QString::fromUtf8(kFront);
    type.back = QString::fromUtf8(kBack);
    type.css = QString::fromUtf8(kCss);
    type.front_fields = {Word, Audio};
    return type;
}

QString note_guid(const QString &deck_name, const QString &word)
{
    return anki_collection::stable_guid({QStringLiteral("lexmora"), deck_name, word});
}

QByteArray deck_text(const QVector<DeckNote> &notes)
{
    QString text = QStringLiteral("#separator:tab\n#html:true\n#columns:") +
                   field_names().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const DeckNote &note : notes) {
        QStringList fields = note.fields();
        for (QString &field : fields)
            field = flat(field);
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool export_deck(const QString &text, const DeckOptions &options, const ExportCallbacks &callbacks,
                 ExportResult *result, QString *error)
{
    *result = ExportResult();
    const auto progress = [&](int value, int maximum, const QString &stage) {
        if (callbacks.progress)
            callbacks.progress(value, maximum, stage);
    };
    const auto stopped = [&] {
        if (!stop_requested(callbacks.stop))
            return false;
        *error = QStringLiteral("导出已中止，未保存卡片。");
        return true;
    };
    // A step that failed because it was stopped says so.
    const auto give_up = [&] {
        stopped();
        return false;
    };
    const QString stamp = timestamp_suffix();
    result->package = package_name(stamp);
    result->text_file = text_file_name(stamp);
    for (const QString &name : {result->package, result->text_file, sound_folder_name(stamp)}) {
        if (QFileInfo::exists(name) || QFileInfo(name).isSymLink()) {
            *error = QStringLiteral("“%1”已存在，请稍后再导出。").arg(name);
            return false;
        }
    }

    progress(0, 0, QStringLiteral("正在整理单词"));
    if (!make_notes(text, options, &result->notes, callbacks.stop, error))
        return give_up();
    QVector<DeckNote> &notes = result->notes;

    Leftovers leftovers;
    if (options.audio && options.download) {
        QStringList words;
        QVector<int> wanting;
        for (int i = 0; i < notes.size(); ++i) {
            if (notes.at(i).audio_path.isEmpty()) {
                words << notes.at(i).word;
                wanting << i;
            }
        }
        if (!words.isEmpty()) {
            const QString folder = sound_folder_name(stamp);
            pronunciations::FetchCallbacks fetch;
            fetch.progress = [&](int done, int total) {
                progress(done, total, QStringLiteral("正在下载发音"));
            };
            fetch.message = callbacks.message;
            fetch.cancelled = callbacks.stop;
            progress(0, words.size(), QStringLiteral("正在下载发音"));
            QStringList paths;
            result->fetch_complete =
                pronunciations::fetch(words, folder, options.download_interval_s,
                                      options.download_timeout_ms, fetch, &paths);
            if (QFileInfo(folder).isDir()) {
                result->sound_folder = folder;
                leftovers.set_folder(folder);
            }
            if (stopped())
                return false;
            for (int k = 0; k < wanting.size(); ++k)
                notes[wanting.at(k)].audio_path = paths.at(k);
        }
    }

    // The collection is written aside under an ASCII name, packed, removed
    // with its LockedTempFile (a killed export's by the next one).
    LockedTempFile collection_file(result->package, QStringLiteral("deck-"),
                                   QStringLiteral(".anki2.part"));
    if (!collection_file.open(error))
        return false;
    const QString collection_path = collection_file.path();
    anki_collection::Collection collection;
    collection.type = note_type();
    collection.deck_name = options.effective_deck_name();
    collection.now_ms = QDateTime::currentMSecsSinceEpoch();
    collection.notes.reserve(notes.size());
    for (const DeckNote &note : notes)
        collection.notes.append(
            {note_guid(collection.deck_name, note.word), note.fields(), note.tags()});
    progress(0, 0, QStringLiteral("正在写入卡片包"));
    if (!anki_collection::write_collection(collection_path, collection, callbacks.stop, error))
        return give_up();
    collection = anki_collection::Collection(); // its notes are in the file now

    // Media files are numbered in the archive and named by the map.
    QVector<package_zip::Entry> entries;
    entries.append({QByteArrayLiteral("collection.anki2"), collection_path, QByteArray(), true});
    QJsonObject media;
    for (const DeckNote &note : notes) {
        if (note.audio_path.isEmpty())
            continue;
        const QByteArray number = QByteArray::number(result->media_files++);
        media.insert(QString::fromLatin1(number), pronunciations::media_name(note.word));
        entries.append({number, note.audio_path, QByteArray(), false});
    }
    entries.insert(1, {QByteArrayLiteral("media"), QString(),
                       QJsonDocument(media).toJson(QJsonDocument::Compact), true});
    const auto packing = [&](int done, int total) {
        progress(done, total, QStringLiteral("正在写入卡片包"));
    };
    if (!package_zip::write_archive(result->package, entries, packing, callbacks.stop, error))
        return give_up();
    leftovers.add_file(result->package);
    if (stopped())
        return false;
    // The text file the way the package went: beside it, locked, put in place.
    LockedTempFile text_file(result->text_file, QStringLiteral("deck-"),
                             QStringLiteral(".txt.part"));
    QString reason;
    if (!text_file.open(error))
        return false;
    if (!text_file.write(deck_text(notes), &reason) ||
        !text_file.commit(&reason, LockedTempFile::Existing::Keep)) {
        *error = QStringLiteral("cannot write %1: %2").arg(result->text_file, reason);
        return false;
    }
    leftovers.keep(result->package);
    leftovers.keep_folder();
    return true;
}

} // namespace deck
