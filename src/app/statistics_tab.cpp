// The statistics tab's work on what a count left on screen: highlighting a
// clicked word with its forms, clearing the colours, and the export.

#include "app/mainwindow.h"
#include "app/result_cell.h"
#include "app/text_pane.h"
#include "app/variant_list.h"
#include "common/resource_path.h"
#include "formats/xls_writer.h"
#include "stats/lemma_corrections.h"

#include <QDebug>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QColor kColourCycle[9] = {
    QColor(245, 174, 171), QColor(241, 245, 140), QColor(182, 245, 140),
    QColor(140, 245, 212), QColor(140, 142, 245), QColor(184, 140, 245),
    QColor(255, 69, 205),  QColor(255, 255, 255), QColor(112, 242, 94),
};

} // namespace

QStringList MainWindow::get_diff_word(const QString &text)
{
    bool readable = true;
    const QString path = resource_path(QStringLiteral("./data/lemma.en.txt"));
    const QStringList forms = variant_list::forms_of(path, text, &readable);
    if (!readable)
        qWarning().noquote() << "variant list cannot be read:" << path;
    // The count lemmatized with the learner's corrections: so are the forms.
    std::vector<lemma_corrections::Correction> corrections;
    QString error;
    if (!lemma_corrections::read(&corrections, &error)) {
        qWarning().noquote() << error;
        return forms;
    }
    return lemma_corrections::corrected_forms(text, forms, corrections);
}

void MainWindow::get_table_value(int row, int column)
{
    const QTableWidgetItem *item = tableWidget->item(row, column);
    if (!item)
        return;
    highlight(item->text(), row, column);
}

void MainWindow::highlight(const QString &text, int row, int column)
{
    ++color_cnt;
    const QColor colour = kColourCycle[color_cnt % 9];

    QStringList entries = get_diff_word(text);
    entries << text;

    if (m_pane->in_parts()) {
        // A long text kept in parts: the whole text is searched and painted.
        if (!m_pane->highlight(entries, colour))
            return;
        colour_cell(text, row, column, colour);
        return;
    }
    QTextDocument *document = textEdit->document();
    QTextCharFormat background;
    background.setBackground(colour);
    QTextCursor last_found;
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (const QString &entry : qAsConst(entries)) {
        // A list line may end in an empty piece (a trailing comma); it names
        // no form, so it is passed over rather than ending the highlighting.
        if (entry.isEmpty())
            continue;
        QTextCursor from(document);
        for (;;) {
            const QTextCursor found = document->find(entry, from, QTextDocument::FindWholeWords);
            if (found.isNull())
                break;
            QTextCursor paint(found);
            paint.mergeCharFormat(background);
            last_found = found;
            from = found;
        }
    }
    edit.endEditBlock();

    if (last_found.isNull())
        return;
    // The last occurrence stays selected (and scrolled to).
    textEdit->setTextCursor(last_found);
    colour_cell(text, row, column, colour);
}

void MainWindow::colour_cell(const QString &text, int row, int column, const QColor &colour)
{
    // The clicked cell is replaced by one holding the text, in the colour.
    auto *cell = new ResultCell(text);
    cell->setBackground(colour);
    tableWidget->setItem(row, column, cell);
    tableWidget->clearSelection();
}

void MainWindow::end_pane_colours()
{
    // Plain text set into the pane, and a paragraph appended to it, take the
    // cursor's character format, which after a highlighting or a clearing is
    // that colour. A cursor without a selection and with an empty format
    // makes new text start plain.
    QTextCursor cursor(textEdit->document());
    cursor.movePosition(QTextCursor::End);
    textEdit->setTextCursor(cursor);
    textEdit->setCurrentCharFormat(QTextCharFormat());
}

void MainWindow::pushButton_clear_clicked()
{
    if (m_pane->in_parts()) {
        m_pane->clear_colours();
        return;
    }
    QTextCursor all(textEdit->document());
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setBackground(QColor(173, 202, 232));
    plain.setForeground(QColor(Qt::black));
    all.mergeCharFormat(plain);
    textEdit->setTextCursor(all);
}

void MainWindow::pushButton_exfile_clicked()
{
    savefile();
}

void MainWindow::savefile()
{
    const QString path = save_file_name();
    if (path.isEmpty())
        return;
    XlsWorkbook workbook;
    add2(workbook.add_sheet(QStringLiteral("词频统计")));
    QString error;
    if (!workbook.save(path, &error)) {
        qWarning().noquote() << "export failed:" << path << error;
        message_box(QStringLiteral("提示"), QStringLiteral("导出失败：%1").arg(error));
    }
}

void MainWindow::add2(XlsSheet &sheet)
{
    for (int column = 0; column < tableWidget->columnCount(); ++column) {
        for (int row = 0; row < tableWidget->rowCount(); ++row) {
            const QTableWidgetItem *item = tableWidget->item(row, column);
            if (!item)
                continue;
            // Over-long cells are shortened to what a cell holds, so the
            // rest of the table is still exported.
            if (sheet.write_text_fitted(row, column, item->text()))
                qWarning().noquote()
                    << QStringLiteral("export: row %1, column %2 shortened to %3 characters")
                           .arg(row)
                           .arg(column)
                           .arg(XlsSheet::kMaxTextLength);
        }
    }
}
