#include "stats/lemma_map.h"

#include "common/resource_path.h"
#include "stats/csv_reader.h"

#include <QFile>
#include <QTextCodec>

QString LemmaMap::default_path()
{
    return resource_path(QStringLiteral("./data/lemma.en.r2a.csv"));
}

bool LemmaMap::load(const QString &path, QString *error)
{
    m_map.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("cannot read the lemma map %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        if (error)
            *error = QStringLiteral("the lemma map %1 is not valid UTF-8").arg(path);
        return false;
    }
    if (!load_from_text(text, error)) {
        if (error)
            *error += QStringLiteral(" (%1)").arg(path);
        return false;
    }
    return true;
}

bool LemmaMap::load_from_text(const QString &csv_text, QString *error)
{
    m_map.clear();
    int unclosed_line = 0;
    const QVector<QStringList> records = csv::parse(csv_text, &unclosed_line);
    if (unclosed_line > 0) {
        if (error)
            *error = QStringLiteral("the lemma map has a quoted field in line %1 that is never "
                                    "closed")
                         .arg(unclosed_line);
        return false;
    }
    if (records.isEmpty()) {
        if (error)
            *error = QStringLiteral("the lemma map has no header");
        return false;
    }
    const QStringList &header = records.first();
    const int form_column = header.indexOf(QStringLiteral("after_word"));
    const int lemma_column = header.indexOf(QStringLiteral("real_word"));
    if (form_column < 0 || lemma_column < 0) {
        if (error)
            *error = QStringLiteral("the lemma map lacks the after_word or real_word column");
        return false;
    }
    const int needed = qMax(form_column, lemma_column) + 1;
    m_map.reserve(records.size());
    for (int r = 1; r < records.size(); ++r) {
        const QStringList &record = records.at(r);
        if (record.size() < needed)
            continue; // a short record names no pair
        m_map.insert(record.at(form_column), record.at(lemma_column));
    }
    return true;
}

bool get_orinal_word_list(const QStringList &words, const ProgressFn &progress, QStringList *lemmas,
                          QString *error, const StopFn &stop)
{
    LemmaMap map;
    if (!map.load(LemmaMap::default_path(), error))
        return false;
    const int n = words.size();
    lemmas->clear();
    lemmas->reserve(n);
    for (int i = 0; i < n; ++i) {
        if ((i & 0xFFF) == 0 && stop_requested(stop)) {
            if (error)
                *error = QStringLiteral("stopped");
            return false;
        }
        lemmas->append(map.lemma(words.at(i)));
        if (i % 10 == 0 && progress)
            progress(i, n, 1);
    }
    return true;
}
