// scan_utf8 against a byte-by-byte reading of the same rules, on random
// mixtures of the bytes it looks for, placed around its eight-byte steps.

#include "formats/text_decoding.h"

#include <QRandomGenerator>
#include <QTest>
#include <array>
#include <utility>

namespace {

QString fields(const text_decoding::Utf8Scan &scan)
{
    return QStringLiteral("valid=%1 ascii=%2 nuls=%3/%4")
        .arg(int(scan.valid))
        .arg(int(scan.ascii))
        .arg(scan.nuls_even)
        .arg(scan.nuls_odd);
}

// The same rules read byte by byte: everything up to the first wrong
// sequence is described, NULs counted by the side of their offset.
QString reference(const QByteArray &bytes)
{
    bool invalid = false;
    const qint64 prefix =
        text_decoding::valid_utf8_prefix(bytes.constData(), bytes.size(), &invalid);
    text_decoding::Utf8Scan scan;
    scan.valid = prefix == bytes.size() && !invalid;
    for (qint64 i = 0; i < prefix; ++i) {
        if (bytes[int(i)] & 0x80)
            scan.ascii = false;
        if (bytes[int(i)] == 0)
            ++(i % 2 == 0 ? scan.nuls_even : scan.nuls_odd);
    }
    // A wrong sequence, or one cut off, starts with a byte above 0x7F.
    if (!scan.valid)
        scan.ascii = false;
    return fields(scan);
}

} // namespace

class Utf8ScanTest : public QObject
{
    Q_OBJECT

private slots:
    void fixed_data();
    void fixed();
    void random_mixtures();
    void pieces_scan_as_one();
};

void Utf8ScanTest::fixed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addRow("empty") << QByteArray() << "valid=1 ascii=1 nuls=0/0";
    QTest::addRow("plain ASCII, long")
        << QByteArray("The cat sat. ").repeated(100) << "valid=1 ascii=1 nuls=0/0";
    // A NUL is a character like any other: the scan goes on after it.
    QTest::addRow("NUL right after a two-byte character")
        << QByteArray("caf\xC3\xA9\0 more text here", 20) << "valid=1 ascii=0 nuls=0/1";
    QTest::addRow("NULs on both sides of an eight-byte step")
        << QByteArray("1234567\0\0bcdefgh\0", 17) << "valid=1 ascii=1 nuls=2/1";
    QTest::addRow("NULs in an eight-byte step at an odd offset")
        << QByteArray("\xC3\xA9x\0a\0b\0c\0d\0", 12) << "valid=1 ascii=0 nuls=0/5";
    QByteArray utf16le;
    for (const char c : QByteArray("Latin letters in UTF-16"))
        utf16le += QByteArray(1, c) + QByteArray(1, '\0');
    QTest::addRow("UTF-16LE of ASCII characters") << utf16le << "valid=1 ascii=1 nuls=0/23";
    QTest::addRow("UTF-16BE of ASCII characters")
        << QByteArray(1, '\0') + utf16le.left(utf16le.size() - 1) << "valid=1 ascii=1 nuls=23/0";
    // ESC and "~{" are ASCII like the rest.
    QTest::addRow("ESC right after a three-byte character")
        << QByteArray("\xE4\xB8\xAD\x1B$B") << "valid=1 ascii=0 nuls=0/0";
    QTest::addRow("~{ across an eight-byte step")
        << QByteArray("1234567~{abcdefgh") << "valid=1 ascii=1 nuls=0/0";
    QTest::addRow("sequence cut off at the end")
        << QByteArray("abcdefgh\xE4\xB8") << "valid=0 ascii=0 nuls=0/0";
    QTest::addRow("NULs after a wrong byte are not looked at")
        << QByteArray("a\0\xFF\0\0", 5) << "valid=0 ascii=0 nuls=0/1";
    QTest::addRow("NUL late in a long valid text")
        << QByteArray("caf\xC3\xA9 ").repeated(50) + QByteArray(1, '\0')
        << "valid=1 ascii=0 nuls=1/0";
    QTest::addRow("four-byte character at the end")
        << QByteArray("abcdefg\xF0\x9F\x98\x80") << "valid=1 ascii=0 nuls=0/0";
}

void Utf8ScanTest::fixed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(fields(text_decoding::scan_utf8(bytes.constData(), bytes.size())), expected);
    QCOMPARE(reference(bytes), expected);
}

void Utf8ScanTest::random_mixtures()
{
    const QByteArray pieces[] = {"a",    "Word ", "\0",       "\x1B",         "~",
                                 "{",    "~{",    "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                 "\xFF", "\xC3",  "\x80",     "\xED\xA0\x80", "12345678"};
    QRandomGenerator random(15);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int count = random.bounded(1, 24);
        for (int i = 0; i < count; ++i) {
            // Rare bytes mostly, so that many mixtures are valid; NULs often
            // enough to land on both sides of the eight-byte steps.
            const int pick = random.bounded(100) < 60
                                 ? std::array<int, 3>{0, 1, 2}[random.bounded(3)]
                                 : random.bounded(15);
            bytes += pick == 2 ? QByteArray(1, '\0') : pieces[pick];
        }
        const QString got = fields(text_decoding::scan_utf8(bytes.constData(), bytes.size()));
        if (got != reference(bytes))
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                 .arg(QString::fromLatin1(bytes.toHex()), got, reference(bytes))));
    }
}

// Utf8Scanner over random cuts of random mixtures finds exactly what one
// scan_utf8 over the same bytes finds, every field alike; started at an odd
// offset of the text, its NULs change sides.
void Utf8ScanTest::pieces_scan_as_one()
{
    const QByteArray pieces[] = {"a",    "Word ", "\0",       "\x1B",         "~",
                                 "{",    "~{",    "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                 "\xFF", "\xC3",  "\x80",     "\xED\xA0\x80", "12345678"};
    QRandomGenerator random(16);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i) {
            // Mostly whole characters, so that many mixtures stay valid.
            const int pick = random.bounded(100) < 85
                                 ? std::array<int, 8>{0, 1, 2, 4, 5, 6, 7, 8}[random.bounded(8)]
                                 : random.bounded(15);
            bytes += pick == 2 ? QByteArray(1, '\0') : pieces[pick];
        }
        const qint64 offset = random.bounded(3);
        text_decoding::Utf8Scanner scanner(offset);
        const int max_piece = random.bounded(1, 10);
        for (int i = 0; i < bytes.size();) {
            const int n = std::min(random.bounded(0, max_piece + 1), bytes.size() - i);
            // An exact-size copy, so that a read past the piece is caught.
            const QByteArray piece = bytes.mid(i, n);
            scanner.add(piece.constData(), n);
            i += n;
        }
        const text_decoding::Utf8Scan got = scanner.finish();
        text_decoding::Utf8Scan whole = text_decoding::scan_utf8(bytes.constData(), bytes.size());
        if (offset % 2 != 0)
            std::swap(whole.nuls_even, whole.nuls_odd);
        if (fields(got) != fields(whole))
            QFAIL(qPrintable(QStringLiteral("%1 at %2 in pieces of up to %3: %4, in one: %5")
                                 .arg(QString::fromLatin1(bytes.toHex()))
                                 .arg(offset)
                                 .arg(max_piece)
                                 .arg(fields(got), fields(whole))));
    }
}

QTEST_GUILESS_MAIN(Utf8ScanTest)
#include "tst_utf8_scan.moc"
