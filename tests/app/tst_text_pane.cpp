// The text pane for long texts (TextPane): shown a window of parts at a time,
// it must search (WholeWordSearch), paint and select on the whole text
// exactly as a text edit holding the whole text does with Qt's own
// whole-word find, and keep the view steady while the window moves.

#include "app/text_pane.h"
#include "app/whole_word_search.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>
#include <functional>

namespace {

constexpr int kPart = 2000;

// The starts of every whole-word occurrence as QTextDocument::find gives
// them, searching on from each one found.
QVector<int> qt_occurrences(const QTextDocument &document, const QString &entry)
{
    QVector<int> starts;
    QTextCursor from(const_cast<QTextDocument *>(&document));
    for (;;) {
        const QTextCursor found = document.find(entry, from, QTextDocument::FindWholeWords);
        if (found.isNull())
            break;
        starts.append(found.selectionStart());
        from = found;
    }
    return starts;
}

// What every character of [from, to) looks like: its background and
// foreground, as set.
QStringList looks(const QTextDocument &document, int from, int to)
{
    QStringList out;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QString look;
            if (format.hasProperty(QTextFormat::BackgroundBrush))
                look += QStringLiteral("bg") + format.background().color().name();
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                look += QStringLiteral("fg") + format.foreground().color().name();
            for (int p = fragment.position(); p < fragment.position() + fragment.length(); ++p) {
                if (p >= from && p < to)
                    out.append(QString::number(p - from) + QLatin1Char(':') + look);
            }
        }
    }
    // Only what is coloured: an uncoloured character has no entry worth a line.
    return out.filter(QRegularExpression(QStringLiteral(":.+$")));
}

// Lines of words from a small vocabulary, now and then capitalised, with
// digits, punctuation, non-ASCII letters, no-break spaces, Windows line
// ends and, once, a line longer than a part.
QString book(int lines, quint32 seed)
{
    static const char *const words[] = {"cat", "cats", "dog", "went", "go",   "gone",  "3",
                                        "300", "a",    "ago", "café", "中文", "dogcat"};
    static const char *const gaps[] = {" ", " ", " ", ", ", ". ", "\xC2\xA0", "'", "-"};
    QRandomGenerator random(seed);
    QString text;
    for (int line = 0; line < lines; ++line) {
        const int count = line == lines / 2 ? 1500 : 4 + int(random.bounded(10));
        for (int w = 0; w < count; ++w) {
            QString word = QString::fromUtf8(words[random.bounded(13)]);
            if (random.bounded(8) == 0)
                word[0] = word[0].toUpper();
            text += word + QString::fromUtf8(gaps[random.bounded(8)]);
        }
        text += random.bounded(5) == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    return text;
}

// The document position of every offset of a plain text (one past its end
// included): a document makes one line end of each "\r\n".
QVector<int> document_positions(const QString &text)
{
    QVector<int> positions;
    int position = 0;
    for (int i = 0; i < text.size(); ++i) {
        positions.append(position);
        if (!(text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
              text.at(i + 1) == QLatin1Char('\n')))
            ++position;
    }
    positions.append(position);
    return positions;
}

// The offsets in `text` of document positions.
QVector<int> offsets_of(const QString &text, const QVector<int> &positions)
{
    const QVector<int> all = document_positions(text);
    QVector<int> offsets;
    for (const int position : positions) {
        // The last offset at that position: past the "\r" of a "\r\n".
        offsets.append(int(std::upper_bound(all.cbegin(), all.cend(), position) - all.cbegin()) -
                       1);
    }
    return offsets;
}

struct Panes
{
    QTextEdit edit;
    TextPane pane{&edit, kPart, 3 * kPart};
    QTextEdit whole; // the same text whole, as the window shows a short one

    QVector<int> positions; // of the text's offsets in `whole`

    explicit Panes(const QString &text) : positions(document_positions(text))
    {
        edit.resize(420, 300);
        edit.show();
        pane.show_text(text);
        whole.setPlainText(text);
    }
    QTextDocument &shown() { return *edit.document(); }
    // Where the window starts in `whole`.
    int shown_in_whole() const { return positions.at(pane.shown_from()); }
    // The window's looks, and the whole text's over the same characters.
    QStringList shown_looks() { return looks(shown(), 0, shown().characterCount() - 1); }
    QStringList whole_looks()
    {
        return looks(*whole.document(), shown_in_whole(),
                     shown_in_whole() + shown().characterCount() - 1);
    }
    QString whole_text_shown() const
    {
        return whole.toPlainText().mid(shown_in_whole(), edit.document()->characterCount() - 1);
    }
};

// The native highlighting of the whole text, as the window does it.
bool highlight_whole(QTextEdit &edit, const QStringList &entries, const QColor &colour)
{
    QTextDocument *document = edit.document();
    QTextCharFormat background;
    background.setBackground(colour);
    QTextCursor last;
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        for (const int start : qt_occurrences(*document, entry)) {
            QTextCursor paint(document);
            paint.setPosition(start);
            paint.setPosition(start + entry.size(), QTextCursor::KeepAnchor);
            paint.mergeCharFormat(background);
            last = paint;
        }
    }
    if (last.isNull())
        return false;
    edit.setTextCursor(last);
    return true;
}

void clear_whole(QTextEdit &edit)
{
    QTextCursor all(edit.document());
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setBackground(QColor(173, 202, 232));
    plain.setForeground(QColor(Qt::black));
    all.mergeCharFormat(plain);
    edit.setTextCursor(all);
}

// Moves the window forward until it shows the end, scrolling as a user
// does; `each` is called for every window shown.
void scroll_through(Panes &panes, const std::function<void()> &each)
{
    QScrollBar *bar = panes.edit.verticalScrollBar();
    for (int guard = 0; panes.pane.first_part() > 0 && guard < 1000; ++guard) {
        bar->setValue(bar->minimum() + 1);
        bar->setValue(bar->minimum());
    }
    int guard = 0;
    for (;;) {
        each();
        const int last = panes.pane.last_part();
        if (last == panes.pane.part_count() || ++guard > 1000)
            break;
        while (panes.pane.last_part() == last && bar->value() < bar->maximum())
            bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        if (panes.pane.last_part() == last)
            break; // stuck: the check below fails
    }
}

} // namespace

class TestTextPane : public QObject
{
    Q_OBJECT

private slots:
    void search_finds_as_qt_finds_data();
    void search_finds_as_qt_finds();
    void short_text_is_set_whole_data();
    void short_text_is_set_whole();
    void long_text_shows_every_part_in_turn();
    void paints_as_the_whole_text_would_data();
    void paints_as_the_whole_text_would();
    void scrolling_keeps_the_view();
    void appended_paragraph_goes_after_the_whole_text();
    void another_text_ends_the_parts();
};

void TestTextPane::search_finds_as_qt_finds_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<quint32>("seed");
    const QString nbsp(QChar::Nbsp);
    QTest::addRow("letters and spaces") << QStringLiteral("abAB  ") << 1u;
    QTest::addRow("letters, digits, punctuation") << QStringLiteral("ab12 .,'-") << 2u;
    QTest::addRow("no-break spaces") << QStringLiteral("ab ") + nbsp + nbsp << 3u;
    QTest::addRow("line ends") << QStringLiteral("aab \n\n\r\r\n\u2029") << 4u;
    QTest::addRow("non-ASCII letters and marks")
        << QStringLiteral("a\u00e9\u00c9\u4e2d \u0345\u03b9\u0399") << 5u;
    QTest::addRow("surrogate pairs, one with case")
        << QStringLiteral("a \U0001F600\U0001D400\U00010400\U00010428") << 6u;
    QTest::addRow("line separator") << QStringLiteral("ab \u2028") << 7u;
}

void TestTextPane::search_finds_as_qt_finds()
{
    QFETCH(QString, alphabet);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Code points, so that a pair is never split.
    const QVector<uint> points = alphabet.toUcs4();
    int compared = 0;
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = 1 + int(random.bounded(60));
        for (int i = 0; i < length; ++i)
            text += QString::fromUcs4(&points[int(random.bounded(points.size()))], 1);
        QTextDocument document;
        document.setPlainText(text);
        QStringList entries;
        QVector<QVector<int>> expected_each;
        for (int e = 0; e < 8; ++e) {
            // A piece of the text on character boundaries (a table cell
            // holds whole characters), in another case now and then, or a
            // random one.
            QString entry;
            if (random.bounded(4) != 0) {
                const int from = int(random.bounded(text.size()));
                entry = text.mid(from, 1 + int(random.bounded(4)));
                if (entry.at(0).isLowSurrogate())
                    entry.remove(0, 1);
                if (!entry.isEmpty() && entry.at(entry.size() - 1).isHighSurrogate())
                    entry.chop(1);
            } else {
                for (int i = 0, n = 1 + int(random.bounded(3)); i < n; ++i)
                    entry += QString::fromUcs4(&points[int(random.bounded(points.size()))], 1);
            }
            if (random.bounded(3) == 0)
                entry = random.bounded(2) ? entry.toUpper() : entry.toLower();
            // Offsets in the text, not positions in its document.
            const QVector<int> expected = offsets_of(text, qt_occurrences(document, entry));
            QCOMPARE(WholeWordSearch(text).find(entry), expected);
            ++compared;
            found += expected.size();
            entries << entry;
            expected_each << expected;
        }
        // All at once, as a highlighting searches its forms, and again.
        WholeWordSearch search(text);
        QCOMPARE(search.find(entries), expected_each);
        QCOMPARE(search.find(entries), expected_each);
    }
    QVERIFY(found >= compared / 10); // not mostly empty answers
}

void TestTextPane::short_text_is_set_whole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // what toPlainText gives
    QTest::addColumn<bool>("parts");
    const QString long_plain = QStringLiteral("word ").repeated(3 * kPart / 5 + 1);
    QTest::addRow("plain") << QStringLiteral("a cat\r\nand a dog")
                           << QStringLiteral("a cat\nand a dog") << false;
    QTest::addRow("looks like rich text")
        << QStringLiteral("<b>bold</b> text") << QStringLiteral("bold text") << false;
    QTest::addRow("just past three parts") << long_plain << long_plain << true;
    // Shown in parts, a long text is plain text whatever it looks like.
    QTest::addRow("long, looks like rich text")
        << QStringLiteral("<b>bold</b> ") + long_plain
        << QStringLiteral("<b>bold</b> ") + long_plain << true;
}

void TestTextPane::short_text_is_set_whole()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, parts);
    QTextEdit edit;
    TextPane pane(&edit, kPart, 3 * kPart);
    pane.show_text(text);
    QCOMPARE(pane.in_parts(), parts);
    QCOMPARE(pane.plain_text(), shown);
    QCOMPARE(edit.isReadOnly(), parts); // an edit could not reach the kept text
    if (!parts)
        QCOMPARE(edit.toPlainText(), shown);
    else
        QCOMPARE(edit.document()->characterCount() - 1, 3 * kPart);
}

void TestTextPane::long_text_shows_every_part_in_turn()
{
    const QString text = book(800, 11);
    Panes panes(text);
    QVERIFY(panes.pane.in_parts());
    QVERIFY(panes.pane.part_count() > 10);
    QCOMPARE(panes.pane.plain_text(), panes.whole.toPlainText());
    int windows = 0;
    int next_first = 0;
    scroll_through(panes, [&] {
        ++windows;
        QCOMPARE(panes.pane.last_part() - panes.pane.first_part(), 3);
        // Each window follows the one before, and shows its text as it stands.
        QVERIFY(panes.pane.first_part() <= next_first);
        next_first = panes.pane.first_part() + 1;
        QCOMPARE(panes.edit.toPlainText(), panes.whole_text_shown());
    });
    QCOMPARE(panes.pane.last_part(), panes.pane.part_count());
    QVERIFY(windows >= panes.pane.part_count() - 2);
}

void TestTextPane::paints_as_the_whole_text_would_data()
{
    // Each step: "clear", or the entries of one highlighting, split at '|'.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    const QString text = book(400, 12);
    QTest::addRow("a word") << text << QStringList{"cat"};
    QTest::addRow("forms, then the word again in another colour")
        << text << QStringList{"went|gone|go", "go"};
    QTest::addRow("cleared, then a word") << text << QStringList{"dog|cats", "clear", "cat"};
    QTest::addRow("digits, spaces, an empty form") << text << QStringList{"3", "|a cat", "cat dog"};
    QTest::addRow("nothing found") << text << QStringList{"zebra"};
    QTest::addRow("the long line") << text << QStringList{"dogcat"};
    // Parts cut inside a line, and inside a word that is found there.
    QTest::addRow("words across the parts' edges")
        << QStringLiteral("abcdef ").repeated(3000) << QStringList{"abcdef", "clear", "abcdef"};
}

void TestTextPane::paints_as_the_whole_text_would()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    Panes panes(text);
    const QColor colours[] = {QColor(241, 245, 140), QColor(182, 245, 140), QColor(140, 245, 212)};
    int step = 0;
    for (const QString &what : steps) {
        if (what == QLatin1String("clear")) {
            panes.pane.clear_colours();
            clear_whole(panes.whole);
            QCOMPARE(panes.edit.textCursor().selectedText().size(),
                     panes.shown().characterCount() - 1);
            continue;
        }
        const QStringList entries = what.split(QLatin1Char('|'));
        const QColor colour = colours[step++ % 3];
        const bool found = highlight_whole(panes.whole, entries, colour);
        QCOMPARE(panes.pane.highlight(entries, colour), found);
        if (!found)
            continue;
        // The last occurrence is selected and in view, where the whole
        // text's selection is.
        const QTextCursor expected = panes.whole.textCursor();
        const QTextCursor selected = panes.edit.textCursor();
        QCOMPARE(panes.positions.at(panes.pane.offset_at(selected.selectionStart())),
                 expected.selectionStart());
        QCOMPARE(selected.selectedText(), expected.selectedText());
        QVERIFY(panes.edit.viewport()->rect().intersects(panes.edit.cursorRect(selected)));
        QCOMPARE(panes.shown_looks(), panes.whole_looks());
    }
    // Every window painted as the whole text is.
    int painted = 0;
    scroll_through(panes, [&] {
        const QStringList shown = panes.shown_looks();
        QCOMPARE(shown, panes.whole_looks());
        painted += shown.size();
    });
    if (steps != QStringList{"zebra"})
        QVERIFY(painted > 0);
}

void TestTextPane::scrolling_keeps_the_view()
{
    QTextEdit edit;
    edit.resize(420, 300);
    edit.show();
    // Connected before the pane's own connection: sees the view as the
    // scroll left it, before the window moves.
    int top_after_scroll = -1;
    TextPane *pane = nullptr;
    QObject::connect(edit.verticalScrollBar(), &QScrollBar::valueChanged, [&] {
        if (top_after_scroll < 0 && pane)
            top_after_scroll = pane->offset_at(edit.cursorForPosition(QPoint(0, 0)).position());
    });
    TextPane moving(&edit, kPart, 3 * kPart);
    pane = &moving;
    const QString text = book(300, 13);
    const QString plain = QTextDocument(text).toPlainText();
    const QVector<int> positions = document_positions(text);
    moving.show_text(text);
    QScrollBar *bar = edit.verticalScrollBar();
    int moves = 0;
    for (int i = 0; i < 400 && moving.last_part() < moving.part_count(); ++i) {
        const int first = moving.first_part();
        top_after_scroll = -1;
        bar->setValue(bar->value() + bar->singleStep() * 3);
        if (moving.first_part() == first)
            continue;
        ++moves;
        const int top = moving.offset_at(edit.cursorForPosition(QPoint(0, 0)).position());
        // The same line at the top: its first character, give or take where
        // the point falls in it.
        const QTextBlock block = edit.document()->findBlock(moving.shown_position(top));
        QVERIFY2(std::abs(top - top_after_scroll) <= block.length() + 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(top).arg(top_after_scroll)));
        QCOMPARE(edit.toPlainText(),
                 plain.mid(positions.at(moving.shown_from()), edit.toPlainText().size()));
    }
    QVERIFY(moves >= 5);
}

void TestTextPane::appended_paragraph_goes_after_the_whole_text()
{
    Panes panes(book(200, 14));
    const QString appended = QStringLiteral("\n不进行词形还原");
    panes.pane.append_paragraph(appended);
    panes.whole.append(appended);
    QCOMPARE(panes.pane.plain_text(), panes.whole.toPlainText());
    QVERIFY(panes.pane.plain_text().endsWith(QStringLiteral("\n\n不进行词形还原")));
    // Not shown yet at the start; at the end it is.
    QVERIFY(!panes.edit.toPlainText().endsWith(QStringLiteral("不进行词形还原")));
    scroll_through(panes, [] {});
    QVERIFY(panes.edit.toPlainText().endsWith(QStringLiteral("\n\n不进行词形还原")));
    // Shown at the end, the next one goes into the window at once.
    panes.pane.append_paragraph(QStringLiteral("\n词形还原"));
    QVERIFY(panes.edit.toPlainText().endsWith(QStringLiteral("不进行词形还原\n\n词形还原")));
    QVERIFY(panes.pane.in_parts());
}

void TestTextPane::another_text_ends_the_parts()
{
    Panes panes(book(200, 15));
    QVERIFY(panes.pane.highlight({QStringLiteral("cat")}, QColor(245, 174, 171)));
    panes.edit.setPlainText(QStringLiteral("pasted"));
    QVERIFY(!panes.pane.in_parts());
    QVERIFY(!panes.edit.isReadOnly());
    QCOMPARE(panes.pane.plain_text(), QStringLiteral("pasted"));
    // A long text again: the colours kept for the first one are gone.
    panes.pane.show_text(book(200, 16));
    QVERIFY(panes.pane.in_parts());
    QCOMPARE(panes.shown_looks(), QStringList());
}

QTEST_MAIN(TestTextPane)
#include "tst_text_pane.moc"
