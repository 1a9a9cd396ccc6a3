#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Finds a text's whole-word occurrences of entries as QTextDocument::find
// finds them with FindWholeWords (letter case ignored) in a plain-text
// document of the text, whose lines end at "\r\n", '\n', '\r', the
// paragraph separator and the frame marks (the start of an occurrence is its
// offset in the text, not in the document): within a line, with
// neither a letter nor a digit on either side, a no-break space in the text
// searched as a space, and after a match that is no whole word the search
// going on one past its end, as Qt's does. Gives the start of every
// occurrence, in text order.
//
// Made for a long text searched again and again: an entry of letters and
// digits stands only as a whole run of them, so all such entries are found
// in one pass over the runs; any other is searched in a case-folded copy of
// the text, made at the first such search.
class WholeWordSearch final
{
public:
    explicit WholeWordSearch(const QString &text = QString()) : m_text(text) {}

    // Each entry's occurrences; none for an empty entry.
    QVector<QVector<int>> find(const QStringList &entries);
    QVector<int> find(const QString &entry) { return find(QStringList{entry}).first(); }

private:
    void fold();
    QVector<int> find_folded(const QString &entry);

    QString m_text;
    // The text with every character case-folded as Qt compares them, and
    // no-break spaces made spaces; empty until needed.
    QString m_folded;
    bool m_folded_made = false;
    // Whether the text holds a character that is neither a letter nor a
    // digit but matches one, letter case ignored (U+0345 matches ι): words
    // are then searched one by one too.
    bool m_folds_into_letters = false;
};
