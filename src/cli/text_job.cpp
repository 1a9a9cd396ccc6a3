#include "cli/text_job.h"

#include "cli/cli_support.h"
#include "profile/known_words.h"
#include "profile/vocabulary_profile.h"
#include "stats/document_reader.h"
#include "stats/statistics_run.h"
#include "stats/word_lists.h"

#include <QFileInfo>
#include <algorithm>

namespace cli {

QCommandLineOption known_sets_option()
{
    return QCommandLineOption(
        QStringLiteral("known"),
        QStringLiteral(
            "Words taken as known: level:NAME (中考 高考 四级 六级 考研 托福 雅思 GRE), "
            "top:N, syllabus (我的大纲词汇.txt) or mine (我的熟词.txt); may be repeated."),
        QStringLiteral("SET"));
}

bool read_known_sets(const QStringList &set_names, profile::KnownSet *known, QString *error)
{
    for (const QString &set_name : set_names) {
        if (!add_known_set(set_name, known, error))
            return false;
    }
    if (known->use_syllabus) {
        if (!QFileInfo::exists(word_lists::my_dagang_file())) {
            *error =
                QStringLiteral("the syllabus file %1 is missing").arg(word_lists::my_dagang_file());
            return false;
        }
        known->syllabus = get_my_dagang_words();
    }
    if (known->use_mine)
        known->mine = profile::read_known_words();
    return true;
}

QString refusal_of_documents(const QStringList &files, qint64 text_limit, qint64 total_limit)
{
    if (!document_count_accepts(files))
        return not_a_document();
    for (const QString &path : files) {
        const QString refused = refusal_before_reading(path, text_limit);
        if (!refused.isEmpty())
            return refused;
    }
    return refusal_of_total(files, total_limit);
}

bool read_whole_text(bool from_stdin, const QStringList &files, QString *text, QString *error)
{
    if (from_stdin) {
        QByteArray bytes;
        if (!read_standard_input(std::min(standard_input_limit(), kMaxDocumentBytes), &bytes,
                                 error))
            return false;
        // Every byte, NULs included: QString::fromUtf8 of a QByteArray would
        // stop at the first NUL.
        *text = QString::fromUtf8(bytes.constData(), bytes.size());
        return true;
    }
    *error = refusal_of_documents(files, kMaxDocumentBytes, kMaxDocumentBytes);
    if (!error->isEmpty())
        return false;
    // Joined with nothing between them, as the count joins them.
    for (const QString &path : files) {
        const DocumentText document = read_document(path);
        if (!document.refused.isEmpty()) {
            *error = document.refused;
            return false;
        }
        *text += document.text;
    }
    return true;
}

} // namespace cli
