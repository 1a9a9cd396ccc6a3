#pragma once

#include "deck/anki_collection.h"
#include "deck/deck_notes.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The whole export of a study deck: the notes, the sounds fetched where
// asked for, the Anki package and the tab-separated text beside it.
namespace deck {

struct ExportCallbacks
{
    // value of maximum in the stage named (for the user); maximum 0 while a
    // stage cannot tell how far it is.
    std::function<void(int value, int maximum, const QString &stage)> progress;
    // A message for the user: a fetch that failed, and how far it got.
    std::function<void(const QString &text)> message;
    StopFn stop;
};

struct ExportResult
{
    QString package;      // "单词卡片<timestamp>.apkg" in the working folder
    QString text_file;    // "单词卡片<timestamp>.txt"
    QString sound_folder; // the fetched sounds' folder; empty when none was made
    QVector<DeckNote> notes;
    int media_files = 0;
    bool fetch_complete = true; // false when fetching stopped at a failure
};

QString package_name(const QString &timestamp);
QString text_file_name(const QString &timestamp);
QString sound_folder_name(const QString &timestamp);

// The note type "Lexmora": the fields of field_names(), one card showing
// Word and Audio in front and the rest behind.
anki_collection::NoteType note_type();

// A note's guid: from the deck's name and the word, so that a later package
// of the same words updates the notes instead of adding them again.
QString note_guid(const QString &deck_name, const QString &word);

// The tab-separated text: Anki's header lines (#separator:tab, #html:true,
// #columns: with the field names), then one line per note; tabs and line
// ends inside a field become blanks.
QByteArray deck_text(const QVector<DeckNote> &notes);

// Makes the notes of `text`, fetches the sounds that the pronunciation
// folder lacks when options.download asks for it (into
// sound_folder_name(), never the pronunciation folder; a failure stops the
// fetching, is reported through `message` and the deck keeps the sounds it
// has), then writes the package and the text file into the working folder,
// each aside and renamed. Returns false, with a reason, when the notes
// cannot be made, a file cannot be written or `stop` says stop: no file of
// the export is left then.
bool export_deck(const QString &text, const DeckOptions &options, const ExportCallbacks &callbacks,
                 ExportResult *result, QString *error);

} // namespace deck
