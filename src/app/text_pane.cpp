#include "app/text_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStringRef>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace {

// The characters a plain-text document makes a line end of ("\r\n" is one).
bool ends_line(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

} // namespace

TextPane::TextPane(QTextEdit *edit, int part_chars, int whole_chars)
    : QObject(edit), m_edit(edit), m_part_chars(std::max(part_chars, 1)),
      m_whole_chars(std::max(whole_chars, 3 * m_part_chars))
{
    connect(m_edit->document(), &QTextDocument::contentsChange, this,
            [this](int, int, int) { content_changed(); });
    connect(m_edit->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int) { follow_scroll(); });
}

void TextPane::content_changed()
{
    // Someone else set the pane's content: it no longer shows the kept text.
    if (!m_rendering && in_parts())
        leave();
}

void TextPane::leave()
{
    m_text = QString();
    m_search = WholeWordSearch();
    m_starts.clear();
    m_first = m_last = 0;
    m_cleared_to = 0;
    m_layers.clear();
    m_selection_anchor = m_selection_position = -1;
    m_edit->setReadOnly(false);
}

void TextPane::show_text(const QString &text)
{
    leave();
    if (text.size() <= m_whole_chars) {
        m_edit->setText(text);
        return;
    }
    m_text = text; // shared, not copied
    m_search = WholeWordSearch(m_text);
    make_parts();
    m_edit->setReadOnly(true);
    render_around(0, false);
}

void TextPane::make_parts()
{
    m_starts = {0};
    int from = 0;
    while (m_text.size() - from > m_part_chars) {
        const int at = from + m_part_chars;
        // After the next line end, unless the line goes on for another part.
        const int line_end = QStringRef(&m_text, at, std::min(m_part_chars, m_text.size() - at))
                                 .indexOf(QLatin1Char('\n'));
        int end = line_end >= 0 ? at + line_end + 1 : at;
        // Neither a character nor a "\r\n" is cut in two.
        if (line_end < 0 &&
            (m_text.at(end - 1).isHighSurrogate() ||
             (m_text.at(end - 1) == QLatin1Char('\r') && m_text.at(end) == QLatin1Char('\n'))))
            ++end;
        if (end >= m_text.size())
            break;
        m_starts.append(end);
        from = end;
    }
}

int TextPane::part_of(int offset) const
{
    return int(std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset) - m_starts.cbegin()) -
           1;
}

int TextPane::part_end(int part) const
{
    return part + 1 < m_starts.size() ? m_starts.at(part + 1) : m_text.size();
}

int TextPane::shown_position(int offset) const
{
    const int relative = std::clamp(offset - shown_from(), 0, part_end(m_last - 1) - shown_from());
    // Less the "\r" of each "\r\n" before it, which the document drops.
    return relative - int(std::lower_bound(m_dropped.cbegin(), m_dropped.cend(), relative) -
                          m_dropped.cbegin());
}

int TextPane::offset_at(int position) const
{
    return shown_from() + position +
           int(std::upper_bound(m_dropped_at.cbegin(), m_dropped_at.cend(), position) -
               m_dropped_at.cbegin());
}

void TextPane::render_around(int part, bool keep_view)
{
    const int parts = part_count();
    const int last = std::min(parts, std::max(part + 2, 3));
    render(std::max(0, last - 3), last, keep_view);
}

void TextPane::render(int first, int last, bool keep_view)
{
    QScrollBar *bar = m_edit->verticalScrollBar();
    int anchor = -1;
    int anchor_y = 0;
    if (keep_view) {
        const QTextCursor top = m_edit->cursorForPosition(QPoint(0, 0));
        anchor = offset_at(top.position());
        anchor_y = m_edit->cursorRect(top).top();
    }

    m_rendering = true;
    const int from = m_starts.at(first);
    const int to = part_end(last - 1);
    // Plain text set into the pane takes the cursor's character format,
    // which may hold a colour: it starts plain.
    QTextCursor plain(m_edit->document());
    m_edit->setTextCursor(plain);
    m_edit->setCurrentCharFormat(QTextCharFormat());
    const QStringRef shown(&m_text, from, to - from);
    m_edit->setPlainText(shown.toString());
    m_first = first;
    m_last = last;
    m_dropped.clear();
    m_dropped_at.clear();
    for (int at = shown.indexOf(QLatin1Char('\r')); at >= 0 && at + 1 < shown.size();
         at = shown.indexOf(QLatin1Char('\r'), at + 1)) {
        if (shown.at(at + 1) == QLatin1Char('\n')) {
            m_dropped_at.append(at - m_dropped.size());
            m_dropped.append(at);
        }
    }
    QTextDocument *document = m_edit->document();
    document->setUndoRedoEnabled(false);
    QTextCursor edit(document);
    edit.beginEditBlock();
    if (m_cleared_to > from)
        paint(0, m_cleared_to, QColor(173, 202, 232), true);
    for (const Layer &layer : m_layers)
        paint_layer(layer);
    edit.endEditBlock();
    // To keep the view, the window is laid out whole now, so that the view
    // can be placed anywhere in it; otherwise the edit lays it out in steps.
    if (keep_view)
        document->documentLayout()->blockBoundingRect(document->lastBlock());
    restore_selection();
    if (anchor >= from && anchor <= to) {
        QTextCursor top(document);
        top.setPosition(shown_position(anchor));
        bar->setValue(m_edit->cursorRect(top).top() - anchor_y + bar->value());
    }
    m_rendering = false;
}

void TextPane::paint(int from, int to, const QColor &background, bool black_letters)
{
    const int begin = shown_position(from);
    const int end = shown_position(to);
    if (begin >= end)
        return;
    QTextCursor range(m_edit->document());
    range.setPosition(begin);
    range.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setBackground(background);
    if (black_letters)
        format.setForeground(QColor(Qt::black));
    range.mergeCharFormat(format);
}

void TextPane::paint_layer(const Layer &layer)
{
    const int from = m_starts.at(m_first);
    const int to = part_end(m_last - 1);
    for (std::size_t e = 0; e < layer.starts.size(); ++e) {
        const QVector<int> &starts = layer.starts[e];
        const int length = layer.lengths[e];
        for (auto it = std::lower_bound(starts.cbegin(), starts.cend(), from - length + 1);
             it != starts.cend() && *it < to; ++it)
            paint(*it, *it + length, layer.colour, false);
    }
}

void TextPane::remember_selection()
{
    const QTextCursor cursor = m_edit->textCursor();
    if (!cursor.hasSelection()) {
        m_selection_anchor = m_selection_position = -1;
        return;
    }
    // A selection that reaches an edge of the window may go on past it.
    const int from = shown_from();
    const int to = part_end(m_last - 1);
    const int shown_end = m_edit->document()->characterCount() - 1;
    const auto whole = [&](int position, int kept) {
        if (kept >= 0 && (position == 0 || position == shown_end) && (kept < from || kept > to))
            return kept;
        return offset_at(position);
    };
    m_selection_anchor = whole(cursor.anchor(), m_selection_anchor);
    m_selection_position = whole(cursor.position(), m_selection_position);
}

void TextPane::restore_selection()
{
    if (m_selection_anchor < 0)
        return;
    QTextCursor selection(m_edit->document());
    selection.setPosition(shown_position(m_selection_anchor));
    selection.setPosition(shown_position(m_selection_position), QTextCursor::KeepAnchor);
    if (selection.hasSelection())
        m_edit->setTextCursor(selection);
}

void TextPane::follow_scroll()
{
    if (m_rendering || !in_parts())
        return;
    const QTextCursor middle =
        m_edit->cursorForPosition(QPoint(0, m_edit->viewport()->height() / 2));
    const int part = part_of(offset_at(middle.position()));
    if ((part == m_first && m_first > 0) || (part == m_last - 1 && m_last < part_count())) {
        remember_selection();
        render_around(part, true);
    }
}

QString TextPane::plain_text() const
{
    if (!in_parts())
        return m_edit->toPlainText();
    // As a document gives its text: one '\n' for each line end, spaces for
    // no-break spaces.
    QString text;
    text.reserve(m_text.size());
    for (int i = 0; i < m_text.size(); ++i) {
        const QChar c = m_text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < m_text.size() &&
            m_text.at(i + 1) == QLatin1Char('\n'))
            continue;
        text += ends_line(c) || c == QChar::LineSeparator ? QChar(QLatin1Char('\n'))
                : c == QChar::Nbsp                        ? QChar(QLatin1Char(' '))
                                                          : c;
    }
    return text;
}

void TextPane::append_paragraph(const QString &text)
{
    if (!in_parts()) {
        m_edit->append(text);
        return;
    }
    m_text += QLatin1Char('\n') + text;
    m_search = WholeWordSearch(m_text);
    // The caller has moved the cursor to the end, as a paragraph appended
    // to a whole text leaves it.
    m_selection_anchor = m_selection_position = -1;
    if (m_last < part_count())
        return; // shown when the end is
    m_rendering = true;
    m_edit->append(text);
    m_rendering = false;
}

bool TextPane::highlight(const QStringList &entries, const QColor &colour)
{
    Layer layer;
    layer.colour = colour;
    int last_start = -1;
    int last_length = 0;
    // An empty piece of a list line names no form, and is found nowhere.
    QVector<QVector<int>> occurrences = m_search.find(entries);
    for (int e = 0; e < entries.size(); ++e) {
        if (occurrences.at(e).isEmpty())
            continue;
        last_start = occurrences.at(e).constLast();
        last_length = entries.at(e).size();
        layer.starts.push_back(std::move(occurrences[e]));
        layer.lengths.push_back(last_length);
    }
    if (last_start < 0)
        return false;
    m_layers.push_back(std::move(layer));
    // The last occurrence stays selected, and is shown.
    m_selection_anchor = last_start;
    m_selection_position = last_start + last_length;
    if (last_start >= m_starts.at(m_first) && last_start + last_length <= part_end(m_last - 1)) {
        m_rendering = true;
        QTextCursor edit(m_edit->document());
        edit.beginEditBlock();
        paint_layer(m_layers.back());
        edit.endEditBlock();
        m_rendering = false;
    } else {
        render_around(part_of(last_start), false);
    }
    QTextCursor found(m_edit->document());
    found.setPosition(shown_position(last_start));
    found.setPosition(shown_position(last_start + last_length), QTextCursor::KeepAnchor);
    m_rendering = true;
    m_edit->setTextCursor(found);
    m_rendering = false;
    return true;
}

void TextPane::clear_colours()
{
    // Painted over by the clearing, the highlightings before it are gone.
    m_layers.clear();
    m_cleared_to = m_text.size();
    m_selection_anchor = 0;
    m_selection_position = m_text.size();
    m_rendering = true;
    QTextCursor all(m_edit->document());
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setBackground(QColor(173, 202, 232));
    plain.setForeground(QColor(Qt::black));
    all.mergeCharFormat(plain);
    m_edit->setTextCursor(all);
    m_rendering = false;
}
