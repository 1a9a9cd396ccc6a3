#pragma once

// The example workbooks written by libxlsxwriter, as the program wrote them
// before it had its own writer: an independent writer that the suites and
// the benchmark give the same cells (search_word::lay_out_subtitles and
// lay_out_articles), to compare its files with ours. libxlsxwriter makes a
// temporary file for every rich-text cell, which is why the program no
// longer writes these workbooks with it.

#include "corpus/example_workbook.h"
#include "formats/xlsxwriter_loader.h"
#include "formats/xlsxwriter_module_api.h"

#include <QFile>

namespace xlsxwriter_reference {

class Sheet final : public search_word::ExampleSheet
{
public:
    Sheet() = default;
    ~Sheet() override
    {
        if (m_workbook)
            m_x->workbook_close(m_workbook);
    }
    Sheet(const Sheet &) = delete;
    Sheet &operator=(const Sheet &) = delete;

    bool open(const QString &path, QString *error)
    {
        m_x = xlsxwriter_loader::api(error);
        if (!m_x)
            return false;
        lxw_workbook_options options = {};
        m_workbook = m_x->workbook_new_opt(QFile::encodeName(path).constData(), &options);
        m_sheet = m_workbook ? m_x->workbook_add_worksheet(m_workbook, nullptr) : nullptr;
        m_marked = m_workbook ? m_x->workbook_add_format(m_workbook) : nullptr;
        if (!m_sheet || !m_marked) {
            *error = QStringLiteral("libxlsxwriter cannot start %1").arg(path);
            return false;
        }
        m_x->format_set_bold(m_marked);
        m_x->format_set_font_color(m_marked, LXW_COLOR_RED);
        return true;
    }

    void set_width(int first_column, int last_column, double width) override
    {
        m_x->worksheet_set_column(m_sheet, lxw_col_t(first_column), lxw_col_t(last_column), width,
                                  nullptr);
    }

    void write_text(int row, int column, const QString &text, bool marked) override
    {
        note(m_x->worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                         xml_safe(text).constData(), marked ? m_marked : nullptr));
    }

    void write_runs(int row, int column, const search_word::ExampleRuns &runs) override
    {
        const QByteArray before = xml_safe(runs.before);
        const QByteArray marked = xml_safe(runs.marked);
        const QByteArray after = xml_safe(runs.after);
        lxw_rich_string_tuple first = {nullptr, const_cast<char *>(before.constData())};
        lxw_rich_string_tuple middle = {m_marked, const_cast<char *>(marked.constData())};
        lxw_rich_string_tuple last = {nullptr, const_cast<char *>(after.constData())};
        lxw_rich_string_tuple *fragments[4] = {};
        int n = 0;
        if (!before.isEmpty())
            fragments[n++] = &first;
        fragments[n++] = &middle;
        if (!after.isEmpty())
            fragments[n++] = &last;
        note(m_x->worksheet_write_rich_string(m_sheet, lxw_row_t(row), lxw_col_t(column), fragments,
                                              nullptr));
    }

    // Closes the workbook into its file; false, with libxlsxwriter's words,
    // when that or any cell failed.
    bool close(QString *error)
    {
        const lxw_error closed = m_x->workbook_close(m_workbook);
        m_workbook = nullptr;
        const lxw_error first = m_error != LXW_NO_ERROR ? m_error : closed;
        if (first == LXW_NO_ERROR)
            return true;
        *error = QString::fromUtf8(m_x->strerror(first));
        return false;
    }

private:
    // libxlsxwriter writes the characters that XML 1.0 cannot carry as they
    // are in rich strings; the program gave it U+FFFD for them.
    static QByteArray xml_safe(QString text)
    {
        for (QChar &c : text) {
            const ushort u = c.unicode();
            if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
                c = QChar(QChar::ReplacementCharacter);
        }
        return text.toUtf8();
    }

    void note(lxw_error result)
    {
        if (result != LXW_NO_ERROR && m_error == LXW_NO_ERROR)
            m_error = result;
    }

    const xlsxwriter_module::EntryTable *m_x = nullptr;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_marked = nullptr;
    lxw_error m_error = LXW_NO_ERROR;
};

// The subtitle (`articles` false) or article workbook of `records` at `path`.
inline bool write_workbook(bool articles, const QVector<search_word::ExampleRecord> &records,
                           const QString &path, QString *error)
{
    Sheet sheet;
    if (!sheet.open(path, error))
        return false;
    const search_word::MessageFn quiet = [](const QString &) {};
    if (articles)
        search_word::lay_out_articles(records, quiet, &sheet);
    else
        search_word::lay_out_subtitles(records, quiet, &sheet);
    return sheet.close(error);
}

} // namespace xlsxwriter_reference
