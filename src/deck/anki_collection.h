#pragma once

#include "stats/stop_request.h"

#include <QString>
#include <QStringList>
#include <QVector>

// An Anki collection file in the schema that Anki reads from .apkg packages
// (collection.anki2, schema version 11): the tables col, notes, cards,
// revlog and graves with their indexes, one note type with one card
// template, and one deck beside Anki's default deck. Written with the SQLite
// library, every value bound.
namespace anki_collection {

struct NoteType
{
    QString name;
    QStringList fields;
    QString front; // the card template's question side
    QString back;  // its answer side
    QString css;
    // The fields that make the front non-empty (any of them).
    QVector<int> front_fields;
};

struct Note
{
    QString guid;
    QStringList fields; // HTML, one per field of the note type
    QStringList tags;   // without spaces
};

struct Collection
{
    NoteType type;
    QString deck_name;
    QVector<Note> notes; // one card each, due in this order
    qint64 now_ms = 0;   // when the collection is made
};

// A guid for a note that stays the same for the same key parts: Anki then
// takes a later package's note for an update of the one imported before.
// 64 bits of SHA-1 over the parts in Anki's base-91 digits.
QString stable_guid(const QStringList &key_parts);

// An id that stays the same for the same key (note type, deck), in the
// range of the millisecond ids Anki makes.
qint64 stable_id(const QString &key);

// The note type's id: made from its name, fields and templates, so a
// changed note type never takes the place of an earlier one.
qint64 note_type_id(const NoteType &type);
qint64 deck_id(const QString &deck_name);

// Writes the collection into a new SQLite file at `path` (an empty file
// there is used; the caller removes the file after a failure). Returns false,
// with a reason, when SQLite fails or `stop` says stop.
bool write_collection(const QString &path, const Collection &collection, const StopFn &stop,
                      QString *error);

} // namespace anki_collection
