#include "stats/statistics_workbook.h"

#include "common/prefetch.h"
#include "common/timestamp.h"
#include "formats/xls_fast_copy.h"

#include <QtDebug>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// From this many rows on, finish writes the word sheet's strings on a second
// thread while it builds the part-of-speech sheet; below, starting the thread
// costs more than it saves.
constexpr int kStringsAheadFromRows = 4000;

const std::array<int, 7> kColumnWidths = {2560, 3840, 3840, 20480, 3840, 3840, 3840};

QString word_sheet_name()
{
    return QStringLiteral("词频统计");
}
QString class_sheet_name()
{
    return QStringLiteral("词汇分类");
}

// A sheet too long for one .xls sheet goes on on "<name>2", "<name>3"...
QString continued_name(const QString &name, int index)
{
    return index == 0 ? name : name + QString::number(index + 1);
}

// Result rows one word sheet holds below its header.
constexpr int kRowsPerWordSheet = XlsSheet::kMaxRows - 1;

// Classes in the order a row is tested against them; "other" catches the rest.
const QStringList &test_order()
{
    static const QStringList order = {QStringLiteral("n"),    QStringLiteral("v"),
                                      QStringLiteral("vi"),   QStringLiteral("vt"),
                                      QStringLiteral("a"),    QStringLiteral("adj"),
                                      QStringLiteral("adv"),  QStringLiteral("prep"),
                                      QStringLiteral("pron"), QStringLiteral("conj")};
    return order;
}

// The summary lists adv before adj; the groups below it list adj first.
const QStringList &summary_order()
{
    static const QStringList order = {
        QStringLiteral("n"),    QStringLiteral("v"),    QStringLiteral("vi"),
        QStringLiteral("vt"),   QStringLiteral("a"),    QStringLiteral("adv"),
        QStringLiteral("adj"),  QStringLiteral("prep"), QStringLiteral("pron"),
        QStringLiteral("conj"), QStringLiteral("other")};
    return order;
}

const QStringList &group_order()
{
    static const QStringList order = test_order() + QStringList{QStringLiteral("other")};
    return order;
}

// A cell past the format's limit (a "word" of tens of thousands of letters)
// is shortened rather than losing the whole workbook. A row that repeats one
// of the word sheet's rows names it (`seen_on`, `seen_row`): the cells it
// shares with that row are then not looked up again.
void write_row(XlsSheet &sheet, int r, const QString *const (&cells)[7],
               const XlsSheet *seen_on = nullptr, int seen_row = 0)
{
    for (int column = 0; column < 7; ++column) {
        const QString &text = *cells[column];
        if (text.size() <= XlsSheet::kMaxTextLength) {
            // The phonetic is the one cell shown differently on the two sheets.
            if (seen_on && column != 2)
                XlsFastCopy::write_text_seen(sheet, r, column, text, *seen_on, seen_row, column);
            else
                sheet.write_text(r, column, text);
        } else if (sheet.write_text_fitted(r, column, text)) {
            qWarning().noquote() << QStringLiteral(
                                        "sheet %1, row %2, column %3: text of %4 characters "
                                        "shortened to %5")
                                        .arg(sheet.name())
                                        .arg(r)
                                        .arg(column)
                                        .arg(text.size())
                                        .arg(XlsSheet::kMaxTextLength);
        }
    }
}

// `word_sheet` and `word_row`: where the word sheet holds this row.
void write_group_row(XlsSheet &sheet, int r, const ResultRow &row,
                     const XlsSheet *word_sheet = nullptr, int word_row = 0)
{
    const QString *const cells[] = {&row.frequency, &row.word,   &row.yinbiao,  &row.mean,
                                    &row.collins,   &row.dagang, &row.my_dagang};
    write_row(sheet, r, cells, word_sheet, word_row);
}

// The position in group_order() of a meaning's class: word_class without
// building the intermediate strings (one call per result row), in one pass.
// Follows get_word_type step by step: the single characters it deletes (in
// any order, the result is the same); then "..." left to right, which leaves
// k % 3 dots of a run of k; then the parentheses, which end no run, since
// they are deleted after the dots; then the pieces before each ".".
int class_position(const QString &mean)
{
    static const char *const codes[] = {"n",   "v",   "vi",   "vt",   "a",
                                        "adj", "adv", "prep", "pron", "conj"};
    constexpr int kOther = 10;
    constexpr int kLongestCode = 4;
    int best = kOther;
    ushort piece[kLongestCode];
    int piece_length = 0; // past kLongestCode: no code
    auto end_piece = [&]() {
        if (piece_length <= kLongestCode) {
            for (int k = 0; k < best; ++k) {
                const char *code = codes[k];
                int j = 0;
                while (j < piece_length && code[j] != '\0' && piece[j] == ushort(code[j]))
                    ++j;
                if (j == piece_length && code[j] == '\0') {
                    best = k;
                    break;
                }
            }
        }
        piece_length = 0;
    };
    int dots = 0;
    for (const QChar c : mean) {
        const ushort u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FA5) || u == ',' || u == ' ' || u == '[' || u == ']' ||
            u == '\\')
            continue;
        if (u == '.') {
            ++dots;
            continue;
        }
        for (int d = dots % 3; d > 0; --d)
            end_piece();
        dots = 0;
        if (u == '(' || u == ')')
            continue;
        if (piece_length < kLongestCode)
            piece[piece_length] = u;
        if (piece_length <= kLongestCode)
            ++piece_length;
    }
    for (int d = dots % 3; d > 0; --d)
        end_piece();
    return best;
}

void set_widths(XlsSheet &sheet)
{
    for (int column = 0; column < static_cast<int>(kColumnWidths.size()); ++column)
        sheet.set_column_width(column, kColumnWidths[static_cast<size_t>(column)]);
}

} // namespace

QStringList get_word_type(const QString &mean)
{
    QString text;
    text.reserve(mean.size());
    for (const QChar c : mean) {
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FA5)
            text.append(c);
    }
    text.remove(QLatin1Char(','));
    for (const char *junk : {" ", "[", "]", "\\", "...", ")", "("})
        text.remove(QLatin1String(junk));
    QStringList pieces = text.split(QLatin1Char('.'));
    pieces.removeLast();
    return pieces;
}

QString word_class(const QString &mean)
{
    return group_order().at(class_position(mean));
}

int write_excel(int r, const QVector<ResultRow> &rows, XlsSheet &sheet)
{
    set_widths(sheet);
    for (const ResultRow &row : rows)
        write_group_row(sheet, ++r, row);
    return r + 1;
}

void StatisticsWorkbook::begin()
{
    m_row_classes.clear();
    m_word_sheets.clear();
    m_class_sheets.clear();
    m_expected_rows = 0;
    m_workbook = std::make_unique<XlsWorkbook>();
    word_sheet(0);
}

XlsSheet &StatisticsWorkbook::word_sheet(int index)
{
    while (int(m_word_sheets.size()) <= index) {
        const int at = int(m_word_sheets.size());
        XlsSheet &sheet = m_workbook->add_sheet(continued_name(word_sheet_name(), at));
        m_word_sheets.push_back(&sheet);
        set_widths(sheet);
        // Every word sheet starts with the header, as the comparison's do.
        const QString header[] = {QStringLiteral("出现个数"),   QStringLiteral("单词"),
                                  QStringLiteral("音标"),       QStringLiteral("词义"),
                                  QStringLiteral("柯林斯词频"), QStringLiteral("词典标注大纲"),
                                  QStringLiteral("自定义大纲")};
        for (int column = 0; column < 7; ++column)
            sheet.write_text(0, column, header[column]);
        const qint64 rows =
            std::min<qint64>(kRowsPerWordSheet,
                             std::max<qint64>(0, m_expected_rows - qint64(at) * kRowsPerWordSheet));
        sheet.reserve_cells(static_cast<std::size_t>(rows) * 7);
    }
    return *m_word_sheets[static_cast<std::size_t>(index)];
}

StatisticsWorkbook::WordPlace StatisticsWorkbook::word_place(int line)
{
    // A line before the first stays where it always went (and is refused).
    if (line < 0)
        return {&word_sheet(0), line + 1};
    return {&word_sheet(line / kRowsPerWordSheet), line % kRowsPerWordSheet + 1};
}

StatisticsWorkbook::WordPlace StatisticsWorkbook::seen_word_place(int line) const
{
    if (line < 0)
        return {nullptr, 0};
    const auto index = static_cast<std::size_t>(line / kRowsPerWordSheet);
    if (index >= m_word_sheets.size())
        return {nullptr, 0};
    return {m_word_sheets[index], line % kRowsPerWordSheet + 1};
}

XlsSheet &StatisticsWorkbook::class_sheet(int index)
{
    while (int(m_class_sheets.size()) <= index) {
        XlsSheet &sheet =
            m_workbook->add_sheet(continued_name(class_sheet_name(), int(m_class_sheets.size())));
        m_class_sheets.push_back(&sheet);
        set_widths(sheet);
    }
    return *m_class_sheets[static_cast<std::size_t>(index)];
}

void StatisticsWorkbook::expect_rows(int rows)
{
    if (!m_workbook)
        begin();
    m_expected_rows = qMax(rows, 0);
    word_sheet(0).reserve_cells(
        static_cast<std::size_t>(std::min(m_expected_rows, kRowsPerWordSheet)) * 7);
    m_row_classes.reserve(static_cast<std::size_t>(m_expected_rows));
}

void StatisticsWorkbook::add_row(const ResultRow &row)
{
    if (!m_workbook)
        begin();
    const WordPlace place = word_place(row.line);
    const QString yinbiao = QStringLiteral("[ ") + row.yinbiao + QStringLiteral(" ]");
    const QString *const cells[] = {&row.frequency, &row.word,   &yinbiao,      &row.mean,
                                    &row.collins,   &row.dagang, &row.my_dagang};
    XlsFastCopy::prefetch_texts(*place.sheet, cells, 7);
    write_row(*place.sheet, place.row, cells);
    if (row.line >= 0) {
        const auto line = static_cast<std::size_t>(row.line);
        if (m_row_classes.size() <= line)
            m_row_classes.resize(line + 1);
        m_row_classes[line] = {row.mean, class_position(row.mean)};
    }
}

bool StatisticsWorkbook::finish(const QVector<ResultRow> &rows, QString *error)
{
    if (!m_workbook)
        begin();

    // The word sheet is complete: its strings, numbered first, can be
    // written while the part-of-speech sheet adds its own (at most one per
    // cell of it).
    if (m_fast_finish && rows.size() >= kStringsAheadFromRows)
        XlsFastCopy::write_strings_ahead(*m_workbook, static_cast<std::size_t>(rows.size()) * 7 +
                                                          summary_order().size() + 1);

    // Each class's rows by their place in `rows`, in group_order(); a
    // meaning that add_row has seen is not read again.
    std::vector<std::vector<int>> groups(static_cast<size_t>(group_order().size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QString &mean = rows.at(i).mean;
        const std::size_t at = static_cast<std::size_t>(i);
        const bool seen = at < m_row_classes.size() && m_row_classes[at].position >= 0 &&
                          m_row_classes[at].mean.constData() == mean.constData() &&
                          m_row_classes[at].mean.size() == mean.size();
        groups[static_cast<size_t>(seen ? m_row_classes[at].position : class_position(mean))]
            .push_back(i);
    }

    XlsSheet &sheet = class_sheet(0);
    sheet.reserve_cells(static_cast<std::size_t>(std::min(rows.size(), XlsSheet::kMaxRows)) * 7 +
                        summary_order().size() + 1);
    // The sheet's row r, past what one sheet holds, goes on on the next.
    const auto class_row = [this](int r) -> std::pair<XlsSheet *, int> {
        return {&class_sheet(r / XlsSheet::kMaxRows), r % XlsSheet::kMaxRows};
    };
    sheet.write_text(1, 3, QStringLiteral("总计词汇数量：") + QString::number(rows.size()));
    int line = 2;
    for (const QString &code : summary_order()) {
        const auto count = groups[static_cast<size_t>(group_order().indexOf(code))].size();
        sheet.write_text(line++, 3,
                         code.leftJustified(6) + QStringLiteral("类词汇数量：") +
                             QString::number(count).leftJustified(5));
    }
    // As write_excel, group after group, without copying the rows.
    if (!m_fast_finish) {
        int r = 13;
        for (const std::vector<int> &members : groups) {
            // Every sheet gets its widths when it is added; a group's empty
            // row after it adds none.
            for (const int i : members) {
                const ResultRow &row = rows.at(i);
                const auto [target, at] = class_row(++r);
                const WordPlace seen = seen_word_place(row.line);
                write_group_row(*target, at, row, seen.sheet, seen.row);
            }
            ++r;
        }
    } else {
        // Each row repeats the word sheet's row row.line + 1, where six of
        // its seven strings are numbered already; the rows come in group
        // order, scattered over memory, so the next ones are fetched ahead.
        std::vector<int> order; // rows in sheet order, -1 for a group's gap
        order.reserve(static_cast<std::size_t>(rows.size()) + groups.size());
        for (const std::vector<int> &members : groups) {
            order.insert(order.end(), members.begin(), members.end());
            order.push_back(-1);
        }
        auto cells_of = [](const ResultRow &row, const QString *(&cells)[7]) {
            cells[0] = &row.frequency;
            cells[1] = &row.word;
            cells[2] = &row.yinbiao;
            cells[3] = &row.mean;
            cells[4] = &row.collins;
            cells[5] = &row.dagang;
            cells[6] = &row.my_dagang;
        };
        constexpr std::size_t kRow = 24, kFar = 12, kNear = 6;
        const QString *cells[7];
        auto prefetch = [&](std::size_t k, int step) {
            if (k < order.size() && order[k] >= 0) {
                const ResultRow &row = rows.at(order[k]);
                const WordPlace seen = seen_word_place(row.line);
                if (!seen.sheet)
                    return;
                cells_of(row, cells);
                // Rows on the next part-of-speech sheet are fetched there.
                XlsFastCopy::prefetch_row_seen(sheet, cells, 7, *seen.sheet, seen.row, step,
                                               1u << 2);
            }
        };
        int r = 13;
        set_widths(sheet);
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k + kRow < order.size() && order[k + kRow] >= 0) {
                const char *row = reinterpret_cast<const char *>(&rows.at(order[k + kRow]));
                prefetch_line(row);
                prefetch_line(row + sizeof(ResultRow) - 1);
            }
            prefetch(k + kFar, 1);
            prefetch(k + kNear, 2);
            ++r;
            if (order[k] < 0)
                continue; // a group's empty row
            const auto [target, at] = class_row(r);
            const ResultRow &row = rows.at(order[k]);
            cells_of(row, cells);
            const WordPlace seen = seen_word_place(row.line);
            if (!seen.sheet ||
                !XlsFastCopy::write_row_seen(*target, at, cells, 7, *seen.sheet, seen.row))
                write_group_row(*target, at, row, seen.sheet, seen.row);
        }
    }
    if (m_word_sheets.size() > 1 || m_class_sheets.size() > 1)
        qInfo().noquote() << QStringLiteral("statistics workbook: %1 rows, more than one sheet "
                                            "holds; %2 goes on over %3 sheets, %4 over %5")
                                 .arg(rows.size())
                                 .arg(word_sheet_name())
                                 .arg(m_word_sheets.size())
                                 .arg(class_sheet_name())
                                 .arg(m_class_sheets.size());

    const QString path =
        QStringLiteral("./单词统计结果") + timestamp_suffix() + QStringLiteral(".xls");
    QString why;
    const bool saved = m_workbook->save(path, &why);
    // The workbook of a run is saved once; the next count begins a new one.
    m_workbook.reset();
    m_row_classes.clear();
    m_word_sheets.clear();
    m_class_sheets.clear();
    if (!saved) {
        if (error)
            *error = why;
        return false;
    }
    m_saved_path = path;
    return true;
}
