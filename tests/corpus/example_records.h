#pragma once

// The example records of a real-size search, for the example workbooks'
// suite and benchmark.

#include "corpus/search_word.h"

#include <QRandomGenerator>
#include <QStringList>

namespace example_records {

// The records of a real-size search: a generated corpus (subtitle lines with
// Chinese and English parts, or article sentences of up to 60 words) of
// 30,000 entries searched for 600 words, ten examples each. Some texts carry
// what XML cannot hold (a control character, a lone surrogate), markup
// characters, tabs and emoji.
inline QVector<search_word::ExampleRecord> real_size(bool articles)
{
    QRandomGenerator rng(articles ? 4242 : 2424);
    const char *syllables[] = {"ab", "al", "an", "ar", "be", "bo", "ca", "co", "de", "di",
                               "el", "en", "er", "fa", "ga", "go", "ha", "in", "ka", "la",
                               "li", "ma", "mi", "na", "no", "or", "pa", "ra", "re", "sa"};
    QStringList vocabulary;
    while (vocabulary.size() < 3000) {
        QString w;
        for (int k = rng.bounded(2, 4); k > 0; --k)
            w += QLatin1String(syllables[rng.bounded(30)]);
        if (!vocabulary.contains(w))
            vocabulary << w;
    }
    const QStringList extras{QStringLiteral("&"),
                             QStringLiteral("<b>"),
                             QStringLiteral("a\x01"
                                            "b"),
                             QStringLiteral("\t"),
                             QStringLiteral("😀"),
                             QStringLiteral("x") + QChar(0xD800),
                             QStringLiteral("\"q\"")};
    const QString chinese = QStringLiteral("你好世界我们走吧今天天气很好");
    QVector<search_word::CorpusEntry> corpus;
    for (int i = 0; i < 30000; ++i) {
        QString english;
        for (int k = rng.bounded(5, articles ? 60 : 14); k > 0; --k) {
            english += vocabulary.at(rng.bounded(vocabulary.size())) + QLatin1Char(' ');
            if (rng.bounded(40) == 0)
                english += extras.at(rng.bounded(extras.size())) + QLatin1Char(' ');
        }
        english = english.trimmed();
        if (articles) {
            corpus.append({english, QStringLiteral("./英语文章语料/a%1.txt").arg(i / 1000)});
            continue;
        }
        QString zh;
        for (int k = rng.bounded(2, 9); k > 0; --k)
            zh += chinese.at(rng.bounded(chinese.size()));
        corpus.append({QStringLiteral("Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\an8}") +
                           zh + QStringLiteral("\\N") + english + QLatin1Char('\n'),
                       QStringLiteral("./电影字幕语料/s%1.ass").arg(i / 1000)});
    }
    QVector<search_word::WordPair> pairs;
    for (int i = 0; i < 600; ++i) {
        const QString lemma = vocabulary.at(i * 5);
        pairs.append({i % 3 == 0 ? lemma + QLatin1Char('s') : lemma, lemma});
    }
    QVector<search_word::ExampleRecord> records;
    search_word::search_loop(pairs, corpus, 10, &records, [](const QString &) {});
    return records;
}

} // namespace example_records
