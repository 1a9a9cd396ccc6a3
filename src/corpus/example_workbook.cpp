#include "corpus/example_workbook.h"

#include "common/timestamp.h"
#include "formats/xlsx_writer.h"
#include "formats/xlsxwriter_file.h"
#include "formats/zip_entry.h"

#include <QRegularExpression>
#include <functional>
#include <memory>

namespace search_word {

namespace {

// The pattern is compiled at the first call and then shared. As the match is the shortest,
// "{a}x{b}" holds two blocks and the "x" between them survives.
const QRegularExpression &override_block()
{
    // A "{" and the shortest stretch after it that ends in "}", within a line.
    static const QRegularExpression re(QStringLiteral("\\{[^\\n]*?\\}"));
    return re;
}

bool is_chinese(char32_t c)
{
    return c >= 0x4E00 && c <= 0x9FA5;
}

bool is_latin_letter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Replaces every code point for which `pick` holds by one blank.
template <typename Pick> QString blank_code_points(const QString &text, Pick pick)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        int units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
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

// Skips a low surrogate that follows a high one, so a character made of two units counts once.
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

// Zero stands for the edge of the text, so the start and the end act like a blank beside the word.
bool is_word_char(char32_t c)
{
    return c != 0 && (c == '_' || QChar::isLetterOrNumber(c));
}

// True when exactly one side is a word character; between two blanks, or in an empty text, there
// is no boundary.
bool word_boundary(const QString &text, int pos)
{
    return is_word_char(code_point_before(text, pos)) != is_word_char(code_point_at(text, pos));
}

// Leftmost `n` units, not splitting a surrogate pair.
QString left_units(const QString &text, int n)
{
    if (n <= 0)
        return QString();
    // The last unit kept would be the first half of a pair: drop it, which makes the result one
    // unit shorter than asked.
    if (n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Rightmost `n` units, not splitting a surrogate pair.
QString right_units(const QString &text, int n)
{
    if (n <= 0)
        return QString();
    // Here the first unit kept would be the second half of a pair, so the cut moves one unit to
    // the right.
    if (n < text.size() && text.at(text.size() - n).isLowSurrogate())
        --n;
    return text.right(n);
}

const QChar ellipsis(0x2026);

const xlsx_writer::Font marked_font{true, 0xFFFF0000};

// The example workbook as a file: its cells in an xlsx_writer::Workbook,
// saved under a temporary ASCII name in the working folder and put in place
// under its real name at the end.
class ExampleWorkbook final : public ExampleSheet
{
public:
    bool open(const QString &final_name, QString *error)
    {
        // libzip comes with the zip module, loaded at the first workbook.
        if (!zip_entry::load_module(error))
            return false;
        m_final_name = final_name;
        m_file = std::make_unique<xlsxwriter_file::TempWorkbook>(
            final_name, QStringLiteral(".lexmora-"), QStringLiteral(".part"));
        return m_file->open(error);
    }

    void set_width(int first_column, int last_column, double width) override
    {
        m_book.set_column_width(first_column, last_column, width);
    }

    void write_text(int row, int column, const QString &text, bool marked) override
    {
        m_book.write_text(row, column, text, marked ? marked_font : xlsx_writer::Font());
    }

    void write_runs(int row, int column, const ExampleRuns &runs) override
    {
        m_book.write_rich_text(row, column,
                               {{runs.before, xlsx_writer::Font()},
                                {runs.marked, marked_font},
                                {runs.after, xlsx_writer::Font()}});
    }

    bool save(QString *path, QString *error)
    {
        const zip_writer::Outcome saved = m_book.save(m_file->temp_path());
        if (!saved.ok()) {
            *error = saved.failure == zip_writer::Failure::Write
                         ? QStringLiteral("写入工作簿文件失败：%1").arg(saved.reason)
                         : saved.reason;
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
    xlsx_writer::Workbook m_book;
    std::unique_ptr<xlsxwriter_file::TempWorkbook> m_file;
    QString m_final_name;
};

// The cells of one record: texts cut to a cell, empty ones left out, and
// rows past the sheet's end not written (the caller counts them).
class RecordCells
{
public:
    RecordCells(ExampleSheet *sheet, int row) : m_sheet(sheet), m_row(row) {}

    static bool row_fits(int row) { return row < kSheetRows; }

    void text(int column, const QString &text) const
    {
        if (!text.isEmpty() && row_fits(m_row))
            m_sheet->write_text(m_row, column, fit_cell(text), false);
    }

    void example(int column, const QString &text, const QString &lemma) const
    {
        if (!row_fits(m_row))
            return;
        const ExampleRuns runs = example_runs(text, lemma, kCellLimit);
        if (runs.marked.isEmpty())
            return;
        // A single marked run is a marked cell.
        if (runs.before.isEmpty() && runs.after.isEmpty())
            m_sheet->write_text(m_row, column, runs.marked, true);
        else
            m_sheet->write_runs(m_row, column, runs);
    }

private:
    ExampleSheet *m_sheet;
    int m_row;
};

// Row of each record: 2 for the first, then the next row, one more when
// the word changes.
class RowPlacer
{
public:
    // Call it once for each record, even one that will not fit, as the row grows with every call.
    // The words a, a, b give rows 2, 3 and 5, counted from 0, with row 4 left blank between the
    // groups; a word that comes back later starts a new group.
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
    // A path that does not contain the folder comes back unchanged.
    QString name = path;
    return name.remove(folder + QLatin1Char('/'));
}

// Writes a workbook of the cells that `lay_out` gives.
bool write_workbook(const QString &name, const std::function<int(ExampleSheet *)> &lay_out,
                    const MessageFn &send, QString *path, QString *error)
{
    ExampleWorkbook book;
    if (!book.open(name, error)) {
        *error = QStringLiteral("例句工作簿保存失败：%1").arg(*error);
        return false;
    }
    const int rows_left_out = lay_out(&book);
    if (rows_left_out > 0)
        send(QStringLiteral("工作表已满：最后 %1 条例句没有写入工作簿。").arg(rows_left_out));
    if (!book.save(path, error)) {
        *error = QStringLiteral("例句工作簿保存失败：%1").arg(*error);
        return false;
    }
    return true;
}

} // namespace

// Takes the text after the ninth comma, so later commas stay part of it; a line with fewer commas
// gives what follows its last one. Nine fields and then "Hi, {x}Tom\N" give "Hi, Tom".
QString get_ch_en(const QString &line)
{
    QString marked;
    // Each replaced comma adds two characters, 18 for nine of them, so 20 spare ones are enough.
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
    // Only the first two blocks are cut out here; later ones stay in the field, and get_ch and
    // get_en turn each into a blank.
    while (it.hasNext() && blocks.size() < 2) {
        const QRegularExpressionMatch m = it.next();
        blocks.append({m.capturedStart(), m.capturedLength()});
    }
    // Goes from the last block to the first, because removing an earlier one would shift the
    // position stored for the later one.
    for (int i = blocks.size() - 1; i >= 0; --i)
        field.remove(blocks.at(i).first, blocks.at(i).second);
    field.remove(QLatin1String("\\N"));
    return field;
}

QString get_ch(const QString &field)
{
    QString text = field;
    // Blocks are blanked first so that Chinese characters inside them do not reach the result.
    text.replace(override_block(), QStringLiteral(" "));
    return blank_code_points(text, [](char32_t c) { return !is_chinese(c); });
}

// The result runs from the first Latin letter to the next line feed. For "你好，Hello 5." the two
// Chinese characters become two blanks, the pair is dropped, and the scan skips the comma and
// returns "Hello 5.".
QString get_en(const QString &field)
{
    QString text = field;
    text.replace(override_block(), QStringLiteral(" "));
    text = blank_code_points(text, is_chinese);
    text.replace(QLatin1String("  "), QString());
    // A text of at most two code points comes back as it is, even without a letter.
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
    // Done after the trimming, so the two blanks that replace a block both stay.
    out.replace(override_block(), QStringLiteral("  "));
    return out;
}

// Case-sensitive. In "concat cat" the lemma "cat" is found at 3, rejected because "n" stands
// before it, and accepted at 7. A lemma that begins with a mark, such as "'s", needs a word
// character before it.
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
            runs.before =
                keep_before >= 0 ? ellipsis + right_units(runs.before, keep_before) : QString();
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

int lay_out_subtitles(const QVector<ExampleRecord> &records, const MessageFn &send,
                      ExampleSheet *sheet)
{
    sheet->set_width(0, 0, 20);
    sheet->set_width(1, 3, 60);
    RowPlacer placer;
    int left_out = 0;
    for (const ExampleRecord &record : records) {
        const int row = placer.place(record.word);
        if (!RecordCells::row_fits(row))
            ++left_out;
        const RecordCells cells(sheet, row);
        const QString field = get_ch_en(record.text);
        cells.text(0, record.word);
        const QString chinese = trim_and_collapse(get_ch(field));
        cells.text(1, chinese);
        const QString english = trim_and_collapse(get_en(field));
        cells.text(3, file_name_of(record.path, subtitle_folder()));
        send(QStringLiteral("电影语料输出：") + record.word + QStringLiteral("   ") + chinese +
             QStringLiteral("   ") + english);
        cells.example(2, english, record.lemma);
    }
    return left_out;
}

int lay_out_articles(const QVector<ExampleRecord> &records, const MessageFn &send,
                     ExampleSheet *sheet)
{
    sheet->set_width(0, 0, 20);
    sheet->set_width(1, 2, 60);
    RowPlacer placer;
    int left_out = 0;
    for (const ExampleRecord &record : records) {
        const int row = placer.place(record.word);
        if (!RecordCells::row_fits(row))
            ++left_out;
        const RecordCells cells(sheet, row);
        cells.text(0, record.word);
        const QString sentence = clean_sentence(record.text);
        send(QStringLiteral("文章语料输出") + record.word + QStringLiteral("   ") + sentence);
        cells.example(1, sentence, record.lemma);
        cells.text(2, file_name_of(record.path, article_folder()));
    }
    return left_out;
}

bool excel_color(const QVector<ExampleRecord> &records, const MessageFn &send, QString *path,
                 QString *error)
{
    const QString name = QStringLiteral("电影字幕语料整理结果%1.xls").arg(timestamp_suffix());
    return write_workbook(
        name, [&](ExampleSheet *sheet) { return lay_out_subtitles(records, send, sheet); }, send,
        path, error);
}

bool output_excel_article(const QVector<ExampleRecord> &records, const MessageFn &send,
                          QString *path, QString *error)
{
    const QString name = QStringLiteral("英语文章语料整理结果%1.xls").arg(timestamp_suffix());
    return write_workbook(
        name, [&](ExampleSheet *sheet) { return lay_out_articles(records, send, sheet); }, send,
        path, error);
}

} // namespace search_word
