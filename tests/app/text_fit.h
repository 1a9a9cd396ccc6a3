#pragma once

// Measures whether the window's texts fit the boxes the style gives them,
// with whatever fonts the machine resolves the style sheet's families to.
// Shared by the offscreen test and the screenshot tool run under Xvfb.

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

namespace text_fit {

inline QString describe(const QWidget *w, const QString &text, int need, int have)
{
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4 px")
        .arg(w->objectName(), text)
        .arg(need)
        .arg(have);
}

// The label area of a push button: the style's contents rectangle (padding
// and border taken off), which is where the text is drawn and clipped.
inline QStringList check_button(const QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.rect = button->rect();
    const QRect box =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics(button->font());
    const int need = metrics.horizontalAdvance(button->text());
    QStringList faults;
    if (need > box.width())
        faults << describe(button, button->text(), need, box.width());
    if (metrics.height() > box.height())
        faults << describe(button, button->text() + QStringLiteral(" (height)"), metrics.height(),
                           box.height());
    return faults;
}

inline QStringList check_radio(const QRadioButton *radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    option.rect = radio->rect();
    const QRect box =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    const int need = QFontMetrics(radio->font()).horizontalAdvance(radio->text());
    return need > box.width() ? QStringList{describe(radio, radio->text(), need, box.width())}
                              : QStringList();
}

inline QStringList check_check_box(const QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.rect = box->rect();
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const int need = QFontMetrics(box->font()).horizontalAdvance(box->text());
    return need > contents.width() ? QStringList{describe(box, box->text(), need, contents.width())}
                                   : QStringList();
}

// A label without word wrap shows each line (or each rich-text paragraph
// line) uncut only when its widest line fits the contents rectangle.
inline QStringList check_label(const QLabel *label)
{
    const QRect box = label->contentsRect();
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(label->font());
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        document.setHtml(label->text());
    else
        document.setPlainText(label->text());
    const int width = qCeil(document.idealWidth());
    document.setTextWidth(box.width());
    const int height = qCeil(document.size().height());
    QStringList faults;
    if (width > box.width())
        faults << describe(label, document.toPlainText().section(QLatin1Char('\n'), 0, 0) + "…",
                           width, box.width());
    if (height > box.height())
        faults << describe(label, QStringLiteral("(height)"), height, box.height());
    return faults;
}

// A text box whose scroll bars are off must show its whole document.
inline QStringList check_text_box(const QTextEdit *edit)
{
    const QSize view = edit->viewport()->size();
    const int height = qCeil(edit->document()->documentLayout()->documentSize().height());
    return height > view.height()
               ? QStringList{describe(edit, edit->toPlainText().section(QLatin1Char('\n'), -1),
                                      height, view.height())}
               : QStringList();
}

inline QStringList check_header(const QTableWidget *table)
{
    const QHeaderView *header = table->horizontalHeader();
    const QFontMetrics metrics(header->font());
    QStringList faults;
    for (int section = 0; section < table->columnCount(); ++section) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(section);
        if (!item)
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.text = item->text();
        option.rect = QRect(0, 0, header->sectionSize(section), header->height());
        const QRect box = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        const int need = metrics.horizontalAdvance(item->text());
        if (need > box.width())
            faults << describe(header, item->text(), need, box.width());
    }
    return faults;
}

// A table read without scrolling sideways, showing `rows` whole rows (or
// all it has) without scrolling down. A stretched last column may elide.
inline QStringList check_table_view(const QTableWidget *table, int rows)
{
    QStringList faults;
    const QWidget *view = table->viewport();
    if (table->horizontalScrollBar()->maximum() > 0)
        faults << describe(table, QStringLiteral("(width)"), table->horizontalHeader()->length(),
                           view->width());
    int whole = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const int top = table->rowViewportPosition(r);
        if (top >= 0 && top + table->rowHeight(r) <= view->height())
            ++whole;
    }
    const int wanted = qMin(rows, table->rowCount());
    if (whole < wanted)
        faults << QStringLiteral("%1 shows %2 whole rows, needs %3")
                      .arg(table->objectName())
                      .arg(whole)
                      .arg(wanted);
    return faults;
}

// Every text of `root`'s push buttons, radio buttons, check boxes and labels, every text
// box named in `fixed_boxes`, and the header of every table in `tables`.
inline QStringList check_all(const QWidget *root, const QStringList &fixed_boxes,
                             const QList<const QTableWidget *> &tables)
{
    QStringList faults;
    for (const QPushButton *button : root->findChildren<QPushButton *>())
        faults << check_button(button);
    for (const QRadioButton *radio : root->findChildren<QRadioButton *>())
        faults << check_radio(radio);
    for (const QCheckBox *box : root->findChildren<QCheckBox *>())
        faults << check_check_box(box);
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->objectName().startsWith(QLatin1String("qt_")) && !label->wordWrap())
            faults << check_label(label);
    }
    for (const QString &name : fixed_boxes) {
        if (const auto *edit = root->findChild<QTextEdit *>(name))
            faults << check_text_box(edit);
        else
            faults << name + QStringLiteral(": no such text box");
    }
    for (const QTableWidget *table : tables)
        faults << check_header(table);
    return faults;
}

} // namespace text_fit
