#include "compare/compare_jobs.h"

#include "compare/comparison_workbook.h"
#include "compare/word_list_comparison.h"
#include "formats/word_column.h"
#include "formats/xls_writer.h"
#include "stats/document_reader.h"
#include "stats/run_thread.h"
#include "stats/tokens.h"

#include <QVector>
#include <new>

namespace compare {

namespace {

// The normalised entries of a workbook's word column.
bool read_word_list(const QString &path, QStringList *entries, QString *error)
{
    QVector<WordCell> cells;
    if (!read_word_column(path, &cells, error))
        return false;
    QStringList texts;
    texts.reserve(cells.size());
    for (int row = 0; row < cells.size(); ++row) {
        const WordCell &cell = cells.at(row);
        if (cell.kind != WordCell::Kind::Text && cell.kind != WordCell::Kind::Empty) {
            *error = QStringLiteral("“%1”第一列第 %2 行是%3（%4），不是文本")
                         .arg(path)
                         .arg(row + 1)
                         .arg(word_column::kind_name(cell.kind), cell.text);
            return false;
        }
        texts.append(cell.text);
    }
    *entries = normalise_entries(texts);
    return true;
}

QVector<ComparisonColumn> list_columns(const QString &first, const QString &second,
                                       const Comparison &comparison)
{
    return {
        {first + QStringLiteral("专有单词"), comparison.inAnotB},
        {second + QStringLiteral("专有单词"), comparison.inBnotA},
        {QStringLiteral("两文件交集"), comparison.inAinB},
        {QStringLiteral("两文件并集"), comparison.all_wd},
    };
}

// The distinct words of one document. A UTF-8 .txt is cut into tokens
// from its bytes, never held as a text, so that it may be as large as a
// count's. A document that is refused or cannot be read ends the job with
// its reason: compared as an empty list, it would pass for one.
bool read_document_words(const QString &path, QStringList *words, QString *error)
{
    const QString refused = refusal_before_reading(path, kMaxStreamedTextBytes);
    if (!refused.isEmpty()) {
        *error = refused;
        return false;
    }
    Tokenizer tokenizer(Tokenizer::Order::Drop);
    QString failure;
    switch (feed_utf8_text_document(path, tokenizer, StopFn(), &failure)) {
    case FeedResult::Fed:
        break;
    case FeedResult::Failed:
        *error = failure;
        return false;
    case FeedResult::NotTaken: {
        const DocumentText document = read_document(path);
        if (!document.refused.isEmpty()) {
            *error = document.refused;
            return false;
        }
        tokenizer.feed(document.text);
        break;
    }
    }
    *words = tokenizer.finish().words;
    // A token is a run of letters, which a document may hold past what a
    // workbook cell takes.
    for (const QString &word : *words) {
        if (word.size() > XlsSheet::kMaxTextLength) {
            *error = QStringLiteral("“%1”中有一个 %2 个字母的单词，超过工作簿单元格最多 %3 "
                                    "个字符的上限，无法写入对比结果")
                         .arg(path)
                         .arg(word.size())
                         .arg(XlsSheet::kMaxTextLength);
            return false;
        }
    }
    return true;
}

// Runs a job, turning a failed allocation anywhere in it into a reason.
template <typename Job> bool guarded(QString *error, Job job)
{
    try {
        return job();
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("内存不足，无法完成对比：单词表太大");
        return false;
    }
}

bool save_workbook(const QVector<ComparisonColumn> &columns, QString *saved_file, QString *error)
{
    XlsWorkbook workbook;
    fill_comparison_workbook(workbook, columns);
    // The name's time stamp is taken once every cell is filled.
    const QString name = comparison_file_name();
    // *saved_file changes only after a successful save and gets the bare name, without the "./".
    if (!workbook.save(QStringLiteral("./") + name, error))
        return false;
    *saved_file = name;
    return true;
}

bool compare_documents(const QString &first, const QString &second, QString *saved_file,
                       QString *error)
{
    QStringList words_1;
    QStringList words_2;
    if (!read_document_words(first, &words_1, error) ||
        !read_document_words(second, &words_2, error))
        return false;
    const Comparison comparison = compare_word_lists(words_1, words_2);
    sort_entries(words_1);
    sort_entries(words_2);
    QVector<ComparisonColumn> columns = list_columns(first, second, comparison);
    columns.append({QStringLiteral("整理前【%1】的单词").arg(first), words_1});
    columns.append({QStringLiteral("整理前【%1】的单词").arg(second), words_2});
    return save_workbook(columns, saved_file, error);
}

} // namespace

bool compare_excel(const QString &first, const QString &second, QString *saved_file, QString *error)
{
    return guarded(error, [&] {
        QStringList word_list_A;
        QStringList word_list_B;
        if (!read_word_list(first, &word_list_A, error) ||
            !read_word_list(second, &word_list_B, error))
            return false;
        const Comparison comparison = compare_word_lists(word_list_A, word_list_B);
        return save_workbook(list_columns(first, second, comparison), saved_file, error);
    });
}

bool compare_txt(const QString &first, const QString &second, QString *saved_file, QString *error)
{
    return guarded(error, [&] { return compare_documents(first, second, saved_file, error); });
}

void attach_compare_jobs(RunThread &worker)
{
    // The jobs report only success and a reason, so the saved name goes into a local and is
    // dropped.
    worker.set_compare_jobs(
        [](const QString &first, const QString &second, QString *error) {
            QString saved;
            return compare_excel(first, second, &saved, error);
        },
        [](const QString &first, const QString &second, QString *error) {
            QString saved;
            return compare_txt(first, second, &saved, error);
        });
}

} // namespace compare
