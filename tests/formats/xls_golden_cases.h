#pragma once

// Workbooks whose saved bytes are pinned by SHA-256 in tst_xls_golden.cpp.
// Shared by that test and by xls_golden_gen (which prints the digests), so
// that a change to how the writer builds its bytes shows as a changed file.

#include "formats/xls_writer.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

namespace xls_golden {

// A small deterministic generator, independent of Qt's, so that the inputs
// never change under the pinned digests.
class Lcg
{
public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t m_state;
};

inline QString latin_word(Lcg &random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar('a' + random.below(26)));
    return text;
}

inline QString chinese_text(Lcg &random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(0x4E00 + random.below(0x51A5)));
    return text;
}

// Text of `length` UTF-16 units ending in a surrogate pair, so that a cut
// at `length - 1` would split the pair.
inline QString with_pair_at(int length, QChar filler)
{
    QString text(length - 2, filler);
    text.append(QStringLiteral("😀"));
    return text;
}

struct Case
{
    const char *name;
    std::function<void(XlsWorkbook &)> build;
};

inline QVector<Case> cases()
{
    QVector<Case> all;

    all.append({"small-mini-stream", [](XlsWorkbook &wb) {
                    XlsSheet &s = wb.add_sheet(QStringLiteral("S"));
                    s.write_text(0, 0, QStringLiteral("x"));
                }});

    all.append({"empty-sheets-and-widths", [](XlsWorkbook &wb) {
                    XlsSheet &a = wb.add_sheet(QStringLiteral("空"));
                    a.set_column_width(0, 0);
                    a.set_column_width(255, 65535);
                    wb.add_sheet(QStringLiteral("word"));
                    XlsSheet &c = wb.add_sheet(QStringLiteral("third sheet"));
                    c.write_text(9, 200, QString(), XlsFormat::header(xls_colour::red));
                }});

    all.append({"formats-blanks-replacements", [](XlsWorkbook &wb) {
                    XlsSheet &s = wb.add_sheet(QStringLiteral("词频统计"));
                    const XlsFormat fills[] = {XlsFormat{},
                                               XlsFormat{true, -1},
                                               XlsFormat{false, xls_colour::yellow},
                                               XlsFormat::header(xls_colour::bright_green),
                                               XlsFormat::header(63),
                                               XlsFormat{false, 0}};
                    for (int r = 0; r < 300; ++r) {
                        for (int c = 0; c < 12; ++c) {
                            const XlsFormat &f = fills[(r * 7 + c) % 6];
                            if ((r + c) % 5 == 0)
                                s.write_text(r, c, QString(), f);
                            else
                                s.write_text(r, c, QStringLiteral("r%1c%2").arg(r % 17).arg(c), f);
                        }
                    }
                    // Replacing cells, out of order, with other texts and formats.
                    for (int r = 299; r >= 0; r -= 3)
                        s.write_text(r, 4, QStringLiteral("replaced %1").arg(r), fills[r % 6]);
                    s.write_text(5, 0, QString());
                    s.write_text(1000, 3, QStringLiteral("far row"));
                }});

    all.append({"non-ascii-and-latin1-edges", [](XlsWorkbook &wb) {
                    XlsSheet &s = wb.add_sheet(QStringLiteral("Wörter 中文"));
                    const QStringList texts = {
                        QStringLiteral("café"),
                        QString(1, QChar(0xFF)),
                        QString(1, QChar(0x100)),
                        QStringLiteral("ÿĀ"),
                        QStringLiteral("苹果；n. 😀"),
                        QStringLiteral("😀"),
                        QStringLiteral("🀄🀄🀄"),
                        QStringLiteral("[ əˈbaʊt ]"),
                        QStringLiteral("tab\tand\nline"),
                        QString(1, QChar(0)),
                        QStringLiteral("是我的大纲词汇"),
                        QStringLiteral("否"),
                    };
                    for (int r = 0; r < 200; ++r)
                        for (int c = 0; c < texts.size(); ++c)
                            s.write_text(r, c, texts[(r + c) % texts.size()]);
                }});

    // Long strings of every kind, placed so that CONTINUE records start at
    // odd and even offsets, inside surrogate pairs and right after headers.
    all.append({"sst-continue-splits", [](XlsWorkbook &wb) {
                    XlsSheet &s = wb.add_sheet(QStringLiteral("长文本"));
                    Lcg random(7);
                    int row = 0;
                    for (int i = 0; i < 400; ++i) {
                        const int length = 1 + random.below(5000);
                        QString text;
                        switch (i % 5) {
                        case 0:
                            text = latin_word(random, length);
                            break;
                        case 1:
                            text = chinese_text(random, length);
                            break;
                        case 2:
                            text = chinese_text(random, length / 2);
                            for (int k = 0; k < 40; ++k) {
                                int at = random.below(text.size() + 1);
                                if (at > 0 && text.at(at - 1).isHighSurrogate())
                                    --at; // never between the halves of a pair
                                text.insert(at, QStringLiteral("😀"));
                            }
                            break;
                        case 3:
                            text = QString(length, QChar(0xE9));
                            break;
                        default:
                            text = with_pair_at(8213 + random.below(12), QChar(0x4E2D));
                        }
                        text.append(QString::number(i));
                        s.write_text(row++, i % 3, text);
                        if (i % 4 == 0)
                            s.write_text(row++, 1, QString()); // empties between
                    }
                    for (int k = 0; k < 30; ++k)
                        s.write_text(row++, 0, QString(8210 + k, QLatin1Char('a')));
                }});

    // Texts past the cell limit, cut by write_text_fitted, one of them where
    // the cut would fall inside a surrogate pair.
    all.append({"over-long-cells", [](XlsWorkbook &wb) {
                    XlsSheet &s = wb.add_sheet(QStringLiteral("fit"));
                    s.write_text_fitted(0, 0, QString(40000, QLatin1Char('w')));
                    s.write_text_fitted(1, 0,
                                        with_pair_at(XlsSheet::kMaxTextLength + 1, QChar(0x4E2D)));
                    s.write_text_fitted(2, 0, QString(XlsSheet::kMaxTextLength, QChar(0x4E2D)));
                    s.write_text_fitted(3, 1, QString(70000, QChar(0xE9)), XlsFormat{true, -1});
                    s.write_text_fitted(4, 2, QStringLiteral("short"));
                }});

    // The last row a sheet can hold, and many distinct strings, so that
    // EXTSST has buckets of more than eight strings.
    all.append({"row-limit-many-strings", [](XlsWorkbook &wb) {
                    XlsSheet &s = wb.add_sheet(QStringLiteral("rows"));
                    for (int r = 0; r < XlsSheet::kMaxRows; ++r)
                        s.write_text(r, 0, QStringLiteral("w%1").arg(r));
                    s.write_text(XlsSheet::kMaxRows - 1, 255, QStringLiteral("last"));
                }});

    // A count-sized pair of sheets: thousands of rows of seven columns,
    // words sharing prefixes, many repeated cells, mixed scripts.
    all.append(
        {"count-sized", [](XlsWorkbook &wb) {
             Lcg random(2026);
             const XlsFormat header = XlsFormat::header(xls_colour::bright_green);
             XlsSheet &words = wb.add_sheet(QStringLiteral("词频统计"));
             XlsSheet &classes = wb.add_sheet(QStringLiteral("词汇分类"));
             const int widths[] = {2560, 3840, 3840, 20480, 3840, 3840, 3840};
             for (int c = 0; c < 7; ++c) {
                 words.set_column_width(c, widths[c]);
                 classes.set_column_width(c, widths[c]);
                 words.write_text(0, c, QStringLiteral("列%1").arg(c), header);
             }
             const QStringList prefixes = {QStringLiteral("inter"), QStringLiteral("con"),
                                           QStringLiteral("pre"), QStringLiteral("un"), QString()};
             for (int r = 1; r <= 20000; ++r) {
                 const QString word = prefixes[random.below(prefixes.size())] +
                                      latin_word(random, 1 + random.below(9));
                 const QString cells[7] = {
                     QString::number(20001 - r),
                     word,
                     r % 9 == 0 ? QString() : QStringLiteral("[ ˈ%1ə ]").arg(word),
                     r % 13 == 0
                         ? QString()
                         : QStringLiteral("n. ") + chinese_text(random, 1 + random.below(30)) +
                               QStringLiteral(" v. ") + chinese_text(random, random.below(8)),
                     r % 3 == 0 ? QStringLiteral("★★★") : QString(),
                     r % 4 == 0 ? QStringLiteral("四级 六级") : QStringLiteral("-"),
                     r % 2 == 0 ? QStringLiteral("是我的大纲词汇") : QStringLiteral("否")};
                 for (int c = 0; c < 7; ++c) {
                     words.write_text(r, c, cells[c]);
                     classes.write_text(r + 13, c, cells[c]);
                 }
             }
         }});

    // A stream of over 7 MB: the compound file then needs more FAT sectors
    // than its header can list.
    all.append({"large-stream", [](XlsWorkbook &wb) {
                    Lcg random(99);
                    XlsSheet &s = wb.add_sheet(QStringLiteral("大"));
                    QStringList pool;
                    for (int i = 0; i < 5000; ++i)
                        pool << latin_word(random, 3 + random.below(6)) + chinese_text(random, 2);
                    for (int r = 0; r < XlsSheet::kMaxRows; ++r)
                        for (int c = 0; c < 8; ++c)
                            s.write_text(r, c, pool[random.below(pool.size())]);
                }});

    return all;
}

} // namespace xls_golden
