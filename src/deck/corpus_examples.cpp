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

    // The corpus tab's folders, read as it reads them (pipes and devices
    // skipped, the same size limits); a folder that does not exist adds
    // nothing.
    QVector<CorpusEntry> entries;
    for (const QString &folder : {subtitle_folder(), article_folder()}) {
        if (!QFileInfo(folder).isDir())
            continue;
        switch (read_corpus_folder(folder, folder == subtitle_folder(), &entries, MessageFn(), stop,
                                   QString(), error)) {
        case CorpusRead::Read:
            break;
        case CorpusRead::Stopped:
            *error = QStringLiteral("stopped");
            return false;
        case CorpusRead::Failed:
            return false;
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
