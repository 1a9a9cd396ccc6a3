#include "corpus/example_workbook.h"

#include "common/timestamp.h"
#include "formats/xlsxwriter_file.h"
#include "formats/xlsxwriter_loader.h"
#include "formats/xlsxwriter_module_api.h"

#include <QRegularExpression>
#include <cerrno>
#include <memory>

namespace search_word {

namespace {

const QRegularExpression &override_block()
{
    // A "{" and the shortest stretch after it that ends in "}", within a line.
    static const QRegularExpression re(QStringLiteral("\\{[^\\n]*?\\}"));
    return re;
}

bool is_chinese(char32_t c) { return c >= 0x4E00 && c <= 0x9FA5; }

bool is_latin_letter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Replaces every code point for which `pick` holds by one blank.
template <typename Pick>
QString blank_code_points(const QString &text, Pick pick)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        int units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (pick(c))
            out.append(QLatin1Char(' '));
        else
            out.append(text.constData() + i, units);
        i += units - 1;
    }
    return out;
}

int code_point_count(const QString &text)
{
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

// The code point ending just before `pos`, or 0 at the start.
char32_t code_point_before(const QString &text, int pos)
{
    if (pos <= 0)
        return 0;
    const QChar c = text.at(pos - 1);
    if (c.isLowSurrogate() && pos >= 2 && text.at(pos - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(pos - 2), c);
    return c.unicode();
}

// The code point starting at `pos`, or 0 at the end.
char32_t code_point_at(const QString &text, int pos)
{
    if (pos >= text.size())
        return 0;
    const QChar c = text.at(pos);
    if (c.isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(pos + 1));
    return c.unicode();
}

bool is_word_char(char32_t c)
{
    return c != 0 && (c == '_' || QChar::isLetterOrNumber(c));
}

bool word_boundary(const QString &text, int pos)
{
    return is_word_char(code_point_before(text, pos)) != is_word_char(code_point_at(text, pos));
}

// Leftmost `n` units, not splitting a surrogate pair.
QString left_units(const QString &text, int n)
{
    if (n <= 0)
        return QString();
    if (n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Rightmost `n` units, not splitting a surrogate pair.
QString right_units(const QString &text, int n)
{
    if (n <= 0)
        return QString();
    if (n < text.size() && text.at(text.size() - n).isLowSurrogate())
        --n;
    return text.right(n);
}

const QChar ellipsis(0x2026);

// Characters that XML 1.0 cannot carry; the writer passes them through in
// rich text, which would leave an unreadable workbook.
QString xml_safe(QString text)
{
    for (QChar &c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

class ExampleWorkbook
{
public:
    ExampleWorkbook() = default;
    ~ExampleWorkbook()
    {
        // A workbook given up is closed (libxlsxwriter frees it so) into its
        // temporary file, which m_file then removes.
        if (m_workbook)
            m_x->workbook_close(m_workbook);
    }
    ExampleWorkbook(const ExampleWorkbook &) = delete;
    ExampleWorkbook &operator=(const ExampleWorkbook &) = delete;

    bool open(const QString &final_name, QString *error)
    {
        // libxlsxwriter comes with its module, loaded at the first workbook.
        m_x = xlsxwriter_loader::api(error);
        if (!m_x)
            return false;
        // Written under an ASCII name in the working folder, put in place
        // under its real name at the end.
        m_final_name = final_name;
        m_file = std::make_unique<xlsxwriter_file::TempWorkbook>(
            final_name, QStringLiteral(".lexmora-"), QStringLiteral(".part"));
        if (!m_file->open(error))
            return false;
        m_tmpdir = m_file->library_tmpdir();
        lxw_workbook_options options = {};
        options.tmpdir = m_tmpdir.data();
        errno = 0;
        m_workbook = m_x->workbook_new_opt(m_file->library_path().constData(), &options);
        if (!m_workbook) {
            *error = xlsxwriter_file::error_text(m_x, LXW_ERROR_CREATING_XLSX_FILE, errno);
            return false;
        }
        m_sheet = m_x->workbook_add_worksheet(m_workbook, nullptr);
        m_marked = m_x->workbook_add_format(m_workbook);
        if (!m_sheet || !m_marked) {
            *error = xlsxwriter_file::error_text(m_x, LXW_ERROR_MEMORY_MALLOC_FAILED, 0);
            return false;
        }
        m_x->format_set_bold(m_marked);
        m_x->format_set_font_color(m_marked, LXW_COLOR_RED);
        return true;
    }

    void set_width(int first, int last, double width)
    {
        m_x->worksheet_set_column(m_sheet, static_cast<lxw_col_t>(first),
                                  static_cast<lxw_col_t>(last), width, nullptr);
    }

    // Rows past the sheet's last are not written; the caller counts them.
    static bool row_fits(int row) { return row < static_cast<int>(LXW_ROW_MAX); }

    void write_text(int row, int column, const QString &text)
    {
        if (text.isEmpty() || !row_fits(row))
            return;
        const QByteArray utf8 = xml_safe(fit_cell(text)).toUtf8();
        note(m_x->worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row),
                                    static_cast<lxw_col_t>(column), utf8.constData(), nullptr));
    }

    void write_example(int row, int column, const QString &text, const QString &lemma)
    {
        if (!row_fits(row))
            return;
        // The writer measures a rich string with its markup and escapes, so
        // a text near the cell limit may need a shorter cut.
        for (int limit = kCellLimit;; limit -= 1024) {
            const lxw_error result = write_runs(row, column, example_runs(text, lemma, limit));
            if (result != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED || limit <= 2048) {
                note(result);
                return;
            }
        }
    }

    lxw_error write_runs(int row, int column, const ExampleRuns &runs)
    {
        if (runs.marked.isEmpty())
            return LXW_NO_ERROR;
        const QByteArray before = xml_safe(runs.before).toUtf8();
        const QByteArray marked = xml_safe(runs.marked).toUtf8();
        const QByteArray after = xml_safe(runs.after).toUtf8();
        if (before.isEmpty() && after.isEmpty()) {
            // A rich string needs two runs: one marked run is a marked cell.
            return m_x->worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row),
                                          static_cast<lxw_col_t>(column), marked.constData(),
                                          m_marked);
        }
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
        return m_x->worksheet_write_rich_string(m_sheet, static_cast<lxw_row_t>(row),
                                           static_cast<lxw_col_t>(column), fragments, nullptr);
    }

    bool save(QString *path, QString *error)
    {
        errno = 0;
        const lxw_error closed = m_x->workbook_close(m_workbook);
        const int closed_errno = errno;
        m_workbook = nullptr;
        if (m_write_error != LXW_NO_ERROR) {
            *error = QStringLiteral("写入单元格失败：%1")
                         .arg(xlsxwriter_file::error_text(m_x, m_write_error, 0));
            return false;
        }
        if (closed != LXW_NO_ERROR) {
            *error = xlsxwriter_file::error_text(m_x, closed, closed_errno);
            return false;
        }
        QString reason;
        if (!m_file->commit(&reason)) {
            *error = QStringLiteral("无法保存为 %1：%2").arg(m_final_name, reason);
            return false;
        }
        *path = m_final_name;
        return true;
    }

private:
    void note(lxw_error result)
    {
        if (result != LXW_NO_ERROR && m_write_error == LXW_NO_ERROR)
            m_write_error = result;
    }

    const xlsxwriter_module::EntryTable *m_x = nullptr;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_marked = nullptr;
    lxw_error m_write_error = LXW_NO_ERROR;
    std::unique_ptr<xlsxwriter_file::TempWorkbook> m_file;
    QByteArray m_tmpdir;
    QString m_final_name;
};

// Row of each record: 2 for the first, then the next row, one more when
// the word changes.
class RowPlacer
{
public:
    int place(const QString &word)
    {
        m_row += m_started && word != m_previous ? 2 : 1;
        m_started = true;
        m_previous = word;
        return m_row;
    }

private:
    int m_row = 1;
    bool m_started = false;
    QString m_previous;
};

QString file_name_of(const QString &path, const QString &folder)
{
    QString name = path;
    return name.remove(folder + QLatin1Char('/'));
}

bool finish(ExampleWorkbook &book, int rows_left_out, const MessageFn &send, QString *path,
            QString *error)
{
    if (rows_left_out > 0)
        send(QStringLiteral("工作表已满：最后 %1 条例句没有写入工作簿。").arg(rows_left_out));
    if (!book.save(path, error)) {
        *error = QStringLiteral("例句工作簿保存失败：%1").arg(*error);
        return false;
    }
    return true;
}

} // namespace

QString get_ch_en(const QString &line)
{
    QString marked;
    marked.reserve(line.size() + 20);
    int commas = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char(',') && commas < 9) {
            marked.append(QLatin1String("+++"));
            ++commas;
        } else {
            marked.append(c);
        }
    }
    QString field = marked.split(QLatin1String("+++")).constLast();
    QRegularExpressionMatchIterator it = override_block().globalMatch(field);
    QVector<QPair<int, int>> blocks;
    while (it.hasNext() && blocks.size() < 2) {
        const QRegularExpressionMatch m = it.next();
        blocks.append({m.capturedStart(), m.capturedLength()});
    }
    for (int i = blocks.size() - 1; i >= 0; --i)
        field.remove(blocks.at(i).first, blocks.at(i).second);
    field.remove(QLatin1String("\\N"));
    return field;
}

QString get_ch(const QString &field)
{
    QString text = field;
    text.replace(override_block(), QStringLiteral(" "));
    return blank_code_points(text, [](char32_t c) { return !is_chinese(c); });
}

QString get_en(const QString &field)
{
    QString text = field;
    text.replace(override_block(), QStringLiteral(" "));
    text = blank_code_points(text, is_chinese);
    text.replace(QLatin1String("  "), QString());
    if (code_point_count(text) <= 2)
        return text;
    int start = 0;
    while (start < text.size() && !is_latin_letter(text.at(start)))
        ++start;
    if (start == text.size())
        return QString();
    int end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = text.size();
    return text.mid(start, end - start);
}

QString trim_and_collapse(const QString &text)
{
    QString out = text.trimmed();
    out.replace(QLatin1String("  "), QLatin1String(" "));
    return out;
}

QString clean_sentence(const QString &sentence)
{
    QString out = trim_and_collapse(sentence);
    out.replace(override_block(), QStringLiteral("  "));
    return out;
}

int first_whole_word(const QString &text, const QString &lemma)
{
    if (lemma.isEmpty())
        return -1;
    for (int at = text.indexOf(lemma); at >= 0; at = text.indexOf(lemma, at + 1)) {
        if (word_boundary(text, at) && word_boundary(text, at + lemma.size()))
            return at;
    }
    return -1;
}

ExampleRuns example_runs(const QString &text, const QString &lemma, int limit)
{
    ExampleRuns runs;
    const int at = first_whole_word(text, lemma);
    if (at < 0)
        return runs;
    runs.before = text.left(at);
    runs.marked = lemma;
    runs.after = text.mid(at + lemma.size());
    if (text.size() <= limit)
        return runs;

    if (runs.marked.size() > limit) {
        runs.before.clear();
        runs.after.clear();
        runs.marked = left_units(runs.marked, limit - 1) + ellipsis;
        return runs;
    }
    const int budget = limit - runs.marked.size();
    if (runs.before.size() + runs.after.size() > budget) {
        const int keep_after = budget - runs.before.size() - 1;
        if (keep_after >= 0) {
            runs.after = left_units(runs.after, keep_after) + ellipsis;
        } else {
            // Even the text before the word is too long: keep its end.
            runs.after = runs.after.isEmpty() ? QString() : QString(ellipsis);
            const int keep_before = budget - runs.after.size() - 1;
            runs.before = keep_before >= 0 ? ellipsis + right_units(runs.before, keep_before)
                                           : QString();
        }
    }
    return runs;
}

QString fit_cell(const QString &text)
{
    if (text.size() <= kCellLimit)
        return text;
    return left_units(text, kCellLimit - 1) + ellipsis;
}

bool excel_color(const QVector<ExampleRecord> &records, const MessageFn &send, QString *path,
                 QString *error)
{
    const QString name = QStringLiteral("电影字幕语料整理结果%1.xls").arg(timestamp_suffix());
    ExampleWorkbook book;
    if (!book.open(name, error)) {
        *error = QStringLiteral("例句工作簿保存失败：%1").arg(*error);
        return false;
    }
    book.set_width(0, 0, 20);
    book.set_width(1, 3, 60);
    RowPlacer placer;
    int left_out = 0;
    for (const ExampleRecord &record : records) {
        const int row = placer.place(record.word);
        if (!ExampleWorkbook::row_fits(row))
            ++left_out;
        const QString field = get_ch_en(record.text);
        book.write_text(row, 0, record.word);
        const QString chinese = trim_and_collapse(get_ch(field));
        book.write_text(row, 1, chinese);
        const QString english = trim_and_collapse(get_en(field));
        book.write_text(row, 3, file_name_of(record.path, subtitle_folder()));
        send(QStringLiteral("电影语料输出：") + record.word + QStringLiteral("   ") + chinese +
             QStringLiteral("   ") + english);
        book.write_example(row, 2, english, record.lemma);
    }
    return finish(book, left_out, send, path, error);
}

bool output_excel_article(const QVector<ExampleRecord> &records, const MessageFn &send,
                          QString *path, QString *error)
{
    const QString name = QStringLiteral("英语文章语料整理结果%1.xls").arg(timestamp_suffix());
    ExampleWorkbook book;
    if (!book.open(name, error)) {
        *error = QStringLiteral("例句工作簿保存失败：%1").arg(*error);
        return false;
    }
    book.set_width(0, 0, 20);
    book.set_width(1, 2, 60);
    RowPlacer placer;
    int left_out = 0;
    for (const ExampleRecord &record : records) {
        const int row = placer.place(record.word);
        if (!ExampleWorkbook::row_fits(row))
            ++left_out;
        book.write_text(row, 0, record.word);
        const QString sentence = clean_sentence(record.text);
        send(QStringLiteral("文章语料输出") + record.word + QStringLiteral("   ") + sentence);
        book.write_example(row, 1, sentence, record.lemma);
        book.write_text(row, 2, file_name_of(record.path, article_folder()));
    }
    return finish(book, left_out, send, path, error);
}

} // namespace search_word
