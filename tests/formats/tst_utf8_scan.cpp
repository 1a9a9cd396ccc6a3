// scan_utf8 against a byte-by-byte reading of the same rules, on random
// mixtures of the bytes it looks for, placed around its eight-byte steps.

#include "formats/text_decoding.h"

#include <QRandomGenerator>
#include <array>
#include <QTest>

namespace {

// The decision a reader takes from a scan: a NUL or wrong UTF-8 sends the
// bytes elsewhere; else whether the detector must be asked.
QString verdict(bool has_nul, bool valid, bool ascii, bool escapes)
{
    // A rejected scan gives one verdict whatever its ascii and escapes flags say, so the two sides
    // are not compared on flags for bytes they both turn away.
    if (has_nul || !valid)
        return QStringLiteral("not UTF-8 text");
    return QStringLiteral("ascii=%1 escapes=%2")
        .arg(ascii ? QLatin1String("true") : QLatin1String("false"),
             escapes ? QLatin1String("true") : QLatin1String("false"));
}

// Builds the expected verdict with plain searches over the whole array, one property at a time, so
// no eight-byte step is involved.
QString reference(const QByteArray &bytes)
{
    bool invalid = false;
    // Both conditions count: the valid prefix must reach the last byte and nothing may be flagged
    // invalid. A character cut off at the end has to fail here as well, as a row of fixed_data()
    // expects.
    const bool valid = text_decoding::valid_utf8_prefix(bytes.constData(), bytes.size(),
                                                        &invalid) == bytes.size() &&
                       !invalid;
    bool ascii = true;
    // The mask tests the top bit, which works whether plain char is signed or not.
    for (const char c : bytes)
        ascii = ascii && !(c & 0x80);
    // The pair must be adjacent: "~}" or "~ {" is no escape, while a single ESC byte is enough.
    const bool escapes = bytes.contains('\x1B') || bytes.contains("~{");
    return verdict(bytes.contains('\0'), valid, ascii, escapes);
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
    QTest::addRow("empty") << QByteArray() << "ascii=true escapes=false";
    QTest::addRow("plain ASCII, long") << QByteArray("The cat sat. ").repeated(100)
                                       << "ascii=true escapes=false";
    // The length is passed because the constructor would otherwise stop at the NUL, after the five
    // bytes of "caf\xC3\xA9".
    QTest::addRow("NUL right after a two-byte character")
        << QByteArray("caf\xC3\xA9\0 more text here", 20) << "not UTF-8 text";
    QTest::addRow("ESC right after a three-byte character")
        << QByteArray("\xE4\xB8\xAD\x1B$B") << "ascii=false escapes=true";
    // The ~ is byte 7 and the { is byte 8, so neither of the first two eight-byte blocks holds the
    // whole pair.
    QTest::addRow("~{ across an eight-byte step") << QByteArray("1234567~{abcdefgh")
                                                  << "ascii=true escapes=true";
    QTest::addRow("~ at the very end") << QByteArray("12345678~") << "ascii=true escapes=false";
    QTest::addRow("~} and { alone") << QByteArray("a~}b{c~ {") << "ascii=true escapes=false";
    QTest::addRow("sequence cut off at the end") << QByteArray("abcdefgh\xE4\xB8") << "not UTF-8 text";
    // The valid part is 50 times 6 bytes, so the NUL is byte 300. It is appended as a counted
    // array, since a literal would end at it.
    QTest::addRow("NUL late in a long valid text")
        << QByteArray("caf\xC3\xA9 ").repeated(50) + QByteArray(1, '\0') << "not UTF-8 text";
    // The character takes bytes 7 to 10, starting in the first block and ending in the second.
    QTest::addRow("four-byte character at the end") << QByteArray("abcdefg\xF0\x9F\x98\x80")
                                                    << "ascii=false escapes=false";
}

void Utf8ScanTest::fixed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const text_decoding::Utf8Scan scan = text_decoding::scan_utf8(bytes.constData(), bytes.size());
    QCOMPARE(verdict(scan.has_nul, scan.valid, scan.ascii, scan.escapes), expected);
    // The reference is held to the same written expectation, which ties it to known answers before
    // the random tests lean on it.
    QCOMPARE(reference(bytes), expected);
}

void Utf8ScanTest::random_mixtures()
{
    // Fifteen entries, matching random.bounded(15) below. "\xC3" and "\x80" are wrong alone but
    // form a valid character when they meet in that order; "\xED\xA0\x80" encodes a surrogate,
    // which UTF-8 forbids. "Word " shifts what follows by five bytes, "12345678" by a whole step.
    const QByteArray pieces[] = {"a",  "Word ", "\0",   "\x1B", "~",    "{",   "~{",
                                 "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF",
                                 "\xC3", "\x80", "\xED\xA0\x80", "12345678"};
    // The fixed seed makes every run draw the same mixtures, so a failure can be repeated.
    QRandomGenerator random(15);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int count = random.bounded(1, 12);
        for (int i = 0; i < count; ++i) {
            // Rare bytes mostly, so that many mixtures are valid and NUL-free.
            const int pick = random.bounded(100) < 70 ? random.bounded(2) : random.bounded(15);
            // Entry 2 is written as "\0", which a QByteArray takes as an empty string, so the NUL
            // has to be added as a counted byte.
            bytes += pick == 2 ? QByteArray(1, '\0') : pieces[pick];
        }
        const text_decoding::Utf8Scan scan =
            text_decoding::scan_utf8(bytes.constData(), bytes.size());
        const QString got = verdict(scan.has_nul, scan.valid, scan.ascii, scan.escapes);
        if (got != reference(bytes))
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3")
                                 .arg(QString::fromLatin1(bytes.toHex()), got, reference(bytes))));
    }
}

// Utf8Scanner over random cuts of random mixtures finds exactly what one
// scan_utf8 over the same bytes finds, every field alike.
void Utf8ScanTest::pieces_scan_as_one()
{
    const QByteArray pieces[] = {"a",  "Word ", "\0",   "\x1B", "~",    "{",   "~{",
                                 "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF",
                                 "\xC3", "\x80", "\xED\xA0\x80", "12345678"};
    QRandomGenerator random(16);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i) {
            // Mostly whole characters, so that many mixtures stay valid.
            const int pick = random.bounded(100) < 85
                                 ? std::array<int, 7>{0, 1, 4, 5, 6, 7, 8}[random.bounded(7)]
                                 : random.bounded(15);
            bytes += pick == 2 ? QByteArray(1, '\0') : pieces[pick];
        }
        text_decoding::Utf8Scanner scanner;
        // Pieces hold at most 1 to 9 bytes, so some rounds stay far below an eight-byte step and
        // others can pass it.
        const int max_piece = random.bounded(1, 10);
        for (int i = 0; i < bytes.size();) {
            // The upper bound is exclusive, so n runs from 0 to max_piece. An empty piece leaves i
            // where it is and still goes through add(). The minimum keeps the last piece inside
            // the array.
            const int n = std::min(random.bounded(0, max_piece + 1), bytes.size() - i);
            // An exact-size copy, so that a read past the piece is caught.
            const QByteArray piece = bytes.mid(i, n);
            scanner.add(piece.constData(), n);
            i += n;
        }
        const text_decoding::Utf8Scan got = scanner.finish();
        const text_decoding::Utf8Scan whole =
            text_decoding::scan_utf8(bytes.constData(), bytes.size());
        // Unlike verdict(), this keeps all four flags apart, so mixtures that are not valid must
        // agree on NUL, ascii and escapes too.
        const auto fields = [](const text_decoding::Utf8Scan &s) {
            return QStringLiteral("valid=%1 nul=%2 ascii=%3 escapes=%4")
                .arg(s.valid)
                .arg(s.has_nul)
                .arg(s.ascii)
                .arg(s.escapes);
        };
        if (fields(got) != fields(whole))
            QFAIL(qPrintable(QStringLiteral("%1 in pieces of up to %2: %3, in one: %4")
                                 .arg(QString::fromLatin1(bytes.toHex()))
                                 .arg(max_piece)
                                 .arg(fields(got), fields(whole))));
    }
}

QTEST_GUILESS_MAIN(Utf8ScanTest)
#include "tst_utf8_scan.moc"
