#pragma once

// Result rows shaped like a count's, the same on every run and machine:
// frequencies falling with the rank, words with shared prefixes, IPA,
// Chinese meanings with class codes, repeated tags. Shared by the workbook
// benches.

#include "stats/result_row.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>

struct SampleShape
{
    int top_frequency = 60000; // the first row's count; row i has top / (i + 1)
    int no_phonetic_every = 0; // every n-th row (from row 0) has no phonetic; 0: none
    int no_meaning_every = 0;  // likewise without a meaning
};

inline QVector<ResultRow> sample_rows(int count, const SampleShape &shape = {})
{
    quint32 x = 20261216;
    auto below = [&x](int n) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<quint32>(n));
    };
    auto letters = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text.append(QChar('a' + below(26)));
        return text;
    };
    auto chinese = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text.append(QChar(0x4E00 + below(0x51A5)));
        return text;
    };
    auto every = [](int i, int n) { return n > 0 && i % n == 0; };
    static const QStringList codes = {QStringLiteral("n. "),    QStringLiteral("v. "),
                                      QStringLiteral("vt. "),   QStringLiteral("vi. "),
                                      QStringLiteral("adj. "),  QStringLiteral("adv. "),
                                      QStringLiteral("prep. "), QStringLiteral("abbr. ")};
    QVector<ResultRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ResultRow row;
        row.line = i;
        row.frequency = QString::number(std::max(1, shape.top_frequency / (i + 1)));
        row.word = (i % 3 ? QStringLiteral("con") : QString()) + letters(2 + below(8));
        row.yinbiao = every(i, shape.no_phonetic_every)
                          ? QString()
                          : QStringLiteral("ˈ%1ə").arg(letters(3 + below(4)));
        QString mean;
        for (int p = 0, parts = 1 + below(3); p < parts; ++p)
            mean += codes[below(codes.size())] + chinese(2 + below(14)) + QStringLiteral("；");
        row.mean = every(i, shape.no_meaning_every) ? QString() : mean;
        row.collins = i % 5 ? QString(i % 5, QChar(0x2605)) : QString();
        row.dagang = i % 4 ? QStringLiteral("四级 六级") : QString();
        row.my_dagang = i % 7 ? QStringLiteral("否") : QStringLiteral("是我的大纲词汇");
        rows.append(row);
    }
    return rows;
}
