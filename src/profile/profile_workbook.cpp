#include "profile/profile_workbook.h"

#include "common/timestamp.h"
#include "formats/xlsxwriter_file.h"
#include "formats/xlsxwriter_loader.h"
#include "formats/xlsxwriter_module_api.h"

#include <cerrno>

namespace profile {
namespace {

const char kProfileSheet[] = "词汇分布";
const char kNextSheet[] = "下一步要学";
const char kNamesSheet[] = "人名地名";
// Rows count from 0: the headline figures take rows 0 to 3 and row 4 stays blank.
constexpr int kBandHeaderRow = 5;

struct Writer
{
    const xlsxwriter_module::EntryTable *x = nullptr; // libxlsxwriter, through its module
    lxw_workbook *book = nullptr;
    lxw_format *bold = nullptr;
    lxw_format *percent = nullptr;
    lxw_format *wrap = nullptr;
    lxw_error status = LXW_NO_ERROR;

    void text(lxw_worksheet *sheet, int row, int col, const QString &value, lxw_format *f = nullptr)
    {
        keep(x->worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                       static_cast<lxw_col_t>(col), value.toUtf8().constData(), f));
    }
    void number(lxw_worksheet *sheet, int row, int col, double value, lxw_format *f = nullptr)
    {
        keep(x->worksheet_write_number(sheet, static_cast<lxw_row_t>(row),
                                       static_cast<lxw_col_t>(col), value, f));
    }
    void keep(lxw_error e)
    {
        if (status == LXW_NO_ERROR)
            status = e;
    }
};

// Shares are stored as percentages rounded to the two decimals shown.
double rounded(double percent)
{
    // Going through the text gives the cell the same value that percent_text() shows: 200 / 3
    // becomes "66.67" and then 66.67.
    return percent_text(percent).toDouble();
}

void write_profile_sheet(Writer &w, lxw_worksheet *sheet, const VocabularyProfile &p)
{
    w.text(sheet, 0, 0, QStringLiteral("总词数"), w.bold);
    w.number(sheet, 0, 1, p.running_words);
    w.text(sheet, 1, 0, QStringLiteral("词元数"), w.bold);
    w.number(sheet, 1, 1, p.distinct_lemmas);
    w.text(sheet, 2, 0, QStringLiteral("已知词数"), w.bold);
    w.number(sheet, 2, 1, p.known_running);
    w.number(sheet, 2, 2, rounded(p.share(p.known_running)), w.percent);
    w.text(sheet, 3, 0, QStringLiteral("已知词元"), w.bold);
    w.number(sheet, 3, 1, p.known_lemmas);
    w.number(sheet, 3, 2, rounded(p.lemma_share(p.known_lemmas)), w.percent);

    const QStringList band_header = {QStringLiteral("频率段"), QStringLiteral("词数"),
                                     QStringLiteral("占比%"),  QStringLiteral("累计占比%"),
                                     QStringLiteral("词元数"), QStringLiteral("词元占比%"),
                                     QStringLiteral("95%"),    QStringLiteral("98%")};
    for (int c = 0; c < band_header.size(); ++c)
        w.text(sheet, kBandHeaderRow, c, band_header.at(c), w.bold);
    int row = kBandHeaderRow + 1;
    for (const BandRow &b : p.bands) {
        w.text(sheet, row, 0, b.label);
        w.number(sheet, row, 1, b.running);
        w.number(sheet, row, 2, rounded(p.share(b.running)), w.percent);
        w.number(sheet, row, 3, rounded(p.share(b.cumulative_running)), w.percent);
        w.number(sheet, row, 4, b.lemmas);
        w.number(sheet, row, 5, rounded(p.lemma_share(b.lemmas)), w.percent);
        // The two thresholds as series of their own, drawn as flat lines.
        w.number(sheet, row, 6, 95);
        w.number(sheet, row, 7, 98);
        ++row;
    }
    const int last_band_row = row - 1;

    row += 1;
    // Each word at its lowest level: the first two columns add up to the third.
    const QStringList level_header = {QStringLiteral("考试等级"), QStringLiteral("新增词数"),
                                      QStringLiteral("新增占比%"), QStringLiteral("累计占比%")};
    for (int c = 0; c < level_header.size(); ++c)
        w.text(sheet, row, c, level_header.at(c), w.bold);
    ++row;
    for (const LevelRow &l : p.levels) {
        w.text(sheet, row, 0, l.name);
        w.number(sheet, row, 1, l.running);
        w.number(sheet, row, 2, rounded(p.share(l.running)), w.percent);
        w.number(sheet, row, 3, rounded(p.share(l.cumulative_running)), w.percent);
        ++row;
    }
    w.x->worksheet_set_column(sheet, 0, 0, 14, nullptr);
    w.x->worksheet_set_column(sheet, 1, 7, 11, nullptr);

    lxw_chart *chart = w.x->workbook_add_chart(w.book, LXW_CHART_LINE);
    w.x->chart_title_set_name(chart, "累计覆盖率");
    const auto first = static_cast<lxw_row_t>(kBandHeaderRow + 1);
    const auto last = static_cast<lxw_row_t>(last_band_row);
    const struct
    {
        lxw_col_t col;
        const char *name;
        uint8_t dash;
    } series[] = {{3, "累计覆盖率", LXW_CHART_LINE_DASH_SOLID},
                  {6, "95%", LXW_CHART_LINE_DASH_DASH},
                  {7, "98%", LXW_CHART_LINE_DASH_DASH}};
    for (const auto &s : series) {
        lxw_chart_series *line = w.x->chart_add_series(chart, nullptr, nullptr);
        w.x->chart_series_set_categories(line, kProfileSheet, first, 0, last, 0);
        w.x->chart_series_set_values(line, kProfileSheet, first, s.col, last, s.col);
        w.x->chart_series_set_name(line, s.name);
        lxw_chart_line style = {};
        style.dash_type = s.dash;
        w.x->chart_series_set_line(line, &style);
    }
    w.x->chart_axis_set_name(chart->x_axis, "频率段");
    w.x->chart_axis_set_name(chart->y_axis, "%");
    w.x->chart_axis_set_min(chart->y_axis, 0);
    w.x->chart_axis_set_max(chart->y_axis, 100);
    lxw_chart_options options = {};
    options.x_scale = 1.6;
    options.y_scale = 1.4;
    w.keep(w.x->worksheet_insert_chart_opt(sheet, 0, 9, chart, &options));
}

void write_next_sheet(Writer &w, lxw_worksheet *sheet, const VocabularyProfile &p)
{
    const QStringList header = {QStringLiteral("序号"), QStringLiteral("词元"),
                                QStringLiteral("词数"), QStringLiteral("释义"),
                                QStringLiteral("学后覆盖率%")};
    for (int c = 0; c < header.size(); ++c)
        w.text(sheet, 0, c, header.at(c), w.bold);
    for (int i = 0; i < p.next.size(); ++i) {
        const NextRow &n = p.next.at(i);
        // Row 0 holds the header, so entry i goes into row i + 1, which is also its number.
        w.number(sheet, i + 1, 0, i + 1);
        w.text(sheet, i + 1, 1, n.lemma);
        w.number(sheet, i + 1, 2, n.count);
        if (!n.meaning.isEmpty())
            w.text(sheet, i + 1, 3, n.meaning, w.wrap);
        // Coverage once this lemma and those listed above it are learned: with 9000 of 10000 words
        // known, counts of 300 and 200 give 93.00 and then 95.00.
        w.number(sheet, i + 1, 4, rounded(p.share(n.covered_after)), w.percent);
    }
    w.x->worksheet_set_column(sheet, 1, 1, 16, nullptr);
    w.x->worksheet_set_column(sheet, 3, 3, 40, nullptr);
    w.x->worksheet_set_column(sheet, 4, 4, 12, nullptr);
}

// The names counted as known, when they were.
void write_names_sheet(Writer &w, lxw_worksheet *sheet, const VocabularyProfile &p)
{
    const QStringList header = {QStringLiteral("序号"), QStringLiteral("词形"),
                                QStringLiteral("词数")};
    for (int c = 0; c < header.size(); ++c)
        w.text(sheet, 0, c, header.at(c), w.bold);
    for (int i = 0; i < p.names.size(); ++i) {
        w.number(sheet, i + 1, 0, i + 1);
        w.text(sheet, i + 1, 1, p.names.at(i).form);
        w.number(sheet, i + 1, 2, p.names.at(i).count);
    }
    w.x->worksheet_set_column(sheet, 1, 1, 16, nullptr);
}

} // namespace

QString profile_workbook_name()
{
    return QStringLiteral("词汇分布") + timestamp_suffix() + QStringLiteral(".xlsx");
}

bool write_profile_workbook(const VocabularyProfile &profile, const QString &path, QString *error)
{
    const auto failed = [&](const QString &reason) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path, reason);
        return false;
    };
    Writer w;
    QString reason;
    w.x = xlsxwriter_loader::api(&reason);
    if (!w.x)
        return failed(reason);
    // An ASCII temporary name beside the target: the library opens it with
    // the C runtime, and the rename puts the real name in place.
    xlsxwriter_file::TempWorkbook file(path, QStringLiteral("profile-"),
                                       QStringLiteral(".xlsx.part"));
    if (!file.open(&reason))
        return failed(reason);
    QByteArray tmpdir = file.library_tmpdir();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = tmpdir.data();
    errno = 0;
    w.book = w.x->workbook_new_opt(file.library_path().constData(), &options);
    if (!w.book)
        return failed(xlsxwriter_file::error_text(w.x, LXW_ERROR_CREATING_XLSX_FILE, errno));
    w.bold = w.x->workbook_add_format(w.book);
    w.x->format_set_bold(w.bold);
    w.percent = w.x->workbook_add_format(w.book);
    w.x->format_set_num_format(w.percent, "0.00");
    w.wrap = w.x->workbook_add_format(w.book);
    w.x->format_set_text_wrap(w.wrap);

    write_profile_sheet(w, w.x->workbook_add_worksheet(w.book, kProfileSheet), profile);
    write_next_sheet(w, w.x->workbook_add_worksheet(w.book, kNextSheet), profile);
    if (profile.names_known)
        write_names_sheet(w, w.x->workbook_add_worksheet(w.book, kNamesSheet), profile);
    errno = 0;
    const lxw_error closed = w.x->workbook_close(w.book);
    const int closed_errno = errno;
    if (w.status != LXW_NO_ERROR)
        return failed(xlsxwriter_file::error_text(w.x, w.status, 0));
    if (closed != LXW_NO_ERROR)
        return failed(xlsxwriter_file::error_text(w.x, closed, closed_errno));
    if (!file.commit(&reason))
        return failed(reason);
    return true;
}

} // namespace profile
