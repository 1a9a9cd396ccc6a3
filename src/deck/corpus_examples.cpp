#include "deck/corpus_examples.h"

#include "corpus/search_word.h"

#include <QFileInfo>
#include <QHash>

namespace corpus_examples {

bool find_examples(const QStringList &lemmas, QStringList *examples, const StopFn &stop,
                   QString *error)
{
    using namespace search_word;
    examples->clear();
    for (int i = 0; i < lemmas.size(); ++i)
        examples->append(QString());

    QVector<CorpusEntry> entries;
    for (const QString &folder : {subtitle_folder(), article_folder()}) {
        if (!QFileInfo(folder).isDir())
            continue;
        QStringList paths;
        if (!list_files(folder, &paths, error))
            return false;
        const bool subtitles = folder == subtitle_folder();
        for (const QString &path : paths) {
            if (stop_requested(stop)) {
                *error = QStringLiteral("stopped");
                return false;
            }
            if (QFileInfo(path).isDir())
                continue; // as the corpus tab: only the folder's own files
            QStringList units;
            QString reason;
            const bool ok = subtitles ? read_ass_files(path, &units, &reason)
                                      : read_file(path, &units, &reason);
            if (!ok) {
                *error = QStringLiteral("无法读取语料文件 %1：%2").arg(path, reason);
                return false;
            }
            entries.reserve(entries.size() + units.size());
            for (const QString &unit : units)
                entries.append({unit, path});
        }
    }
    if (entries.isEmpty() || lemmas.isEmpty())
        return true;

    // The words are lemmas already: each is searched by itself.
    QVector<WordPair> pairs;
    pairs.reserve(lemmas.size());
    QHash<QString, int> note_of;
    for (int i = 0; i < lemmas.size(); ++i) {
        pairs.append({lemmas.at(i), lemmas.at(i)});
        note_of.insert(lemmas.at(i), i);
    }
    QVector<ExampleRecord> records;
    search_loop(pairs, entries, kExamplesPerWord, &records, MessageFn(), stop);
    if (stop_requested(stop)) {
        *error = QStringLiteral("stopped");
        return false;
    }
    for (const ExampleRecord &record : records) {
        const int i = note_of.value(record.word, -1);
        if (i < 0)
            continue;
        QString &field = (*examples)[i];
        if (!field.isEmpty())
            field += QStringLiteral("<br>");
        field += record.text.simplified().toHtmlEscaped();
    }
    return true;
}

} // namespace corpus_examples
