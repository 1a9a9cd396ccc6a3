#pragma once

#include "app/whole_word_search.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

class QTextEdit;

// The statistics tab's text pane showing a document's text. A text of up to
// `whole_chars` characters is set whole, as the text edit's setText sets it.
// A longer one (a book: laying it out whole takes minutes and gigabytes) is
// kept here and shown a window of three parts at a time, each part about
// `part_chars` characters ending at a line end: when the middle
// of the view reaches the first or the last part of the window, the window
// moves to centre that part, and the view stays where it was. The pane is
// then read-only, since an edit would not reach the text kept here.
//
// Highlighting (WholeWordSearch), clearing and the selection work on the
// whole text: the colours are kept as what was found where, and every
// window is painted with them when it is shown. Any other change of the pane's content (a new
// text set on the edit) ends the parts and leaves the edit as it was.
class TextPane final : public QObject
{
    Q_OBJECT

public:
    // A window of three parts is laid out in a few milliseconds; a text of
    // up to kWholeChars is laid out in steps of about that much.
    static constexpr int kPartChars = 16 * 1024;
    static constexpr int kWholeChars = 192 * 1024;

    explicit TextPane(QTextEdit *edit, int part_chars = kPartChars, int whole_chars = kWholeChars);

    void show_text(const QString &text);
    bool in_parts() const { return !m_starts.isEmpty(); }

    // The whole text as the edit's toPlainText gives it.
    QString plain_text() const;
    // Appends a paragraph after the whole text, as QTextEdit::append does
    // (a plain text), without colour.
    void append_paragraph(const QString &text);

    // Paints the background of every whole-word occurrence of each entry
    // (empty ones passed over) in `colour`, over what was painted before,
    // and selects and shows the last occurrence found. False when none is.
    bool highlight(const QStringList &entries, const QColor &colour);
    // Paints the whole text's background 173, 202, 232 with black letters
    // and selects it all.
    void clear_colours();

    // The parts shown, [first, last) of part_count(), for tests.
    int first_part() const { return m_first; }
    int last_part() const { return m_last; }
    int part_count() const { return int(m_starts.size()); }
    // Where the text shown in the edit starts in the whole text.
    int shown_from() const { return in_parts() ? m_starts.at(m_first) : 0; }
    // The edit's position of an offset in the whole text (clamped to the
    // window), and the offset of an edit's position: the edit's document
    // makes one line end of each "\r\n".
    int shown_position(int offset) const;
    int offset_at(int position) const;

private:
    // What one highlighting painted: each entry's occurrences.
    struct Layer
    {
        QColor colour;
        std::vector<QVector<int>> starts;
        std::vector<int> lengths;
    };

    void leave();
    void make_parts();
    int part_of(int offset) const;
    int part_end(int part) const;
    // Shows parts [first, last), painted, with the selection that is kept;
    // with `keep_view`, the character at the top of the view stays there.
    // remember_selection() first keeps the edit's selection.
    void render(int first, int last, bool keep_view);
    void render_around(int part, bool keep_view);
    void paint(int from, int to, const QColor &background, bool black_letters);
    void paint_layer(const Layer &layer);
    void restore_selection();
    void remember_selection();
    void follow_scroll();
    void content_changed();

    QTextEdit *m_edit;
    int m_part_chars;
    int m_whole_chars;
    QString m_text; // as it was given
    WholeWordSearch m_search;
    QVector<int> m_starts; // where each part starts; empty unless in parts
    int m_first = 0;
    int m_last = 0;
    // Of the window shown: where each "\r\n" has its "\r" (from the
    // window's start), and the edit's position of its line end.
    QVector<int> m_dropped;
    QVector<int> m_dropped_at;
    int m_cleared_to = 0; // clear_colours painted [0, m_cleared_to)
    std::vector<Layer> m_layers;
    int m_selection_anchor = -1;
    int m_selection_position = -1;
    bool m_rendering = false;
};
