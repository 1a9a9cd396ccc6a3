#include "common/hash_index.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <string>
#include <vector>

// The one hash table: keys keep the numbers they were added under through
// growth, equal hashes are told apart by the caller's keys, and the hash
// is the one the ready-made tables under data/ are written with.
class TestHashIndex : public QObject
{
    Q_OBJECT

private slots:
    void keysKeepTheirNumbers_data();
    void keysKeepTheirNumbers();
    void emptyIndexesShareNothing();
    void movedIndexTakesItsKeys();
    void paddedHashEqualsByteHash();
    void hashIsTheGeneratorsHash();
};

namespace {

// Keys kept by the caller, as every user of the index keeps them.
struct Keys
{
    HashIndex index;
    std::vector<std::string> keys;
    // Every key of one hash when `same_hash`: the probe must walk past
    // each and compare keys.
    bool same_hash = false;

    std::uint32_t hash(const std::string &key) const
    {
        return same_hash ? 0x5A5Au : hash_bytes(key.data(), key.size());
    }
    int insert(const std::string &key)
    {
        const int n =
            index.insert(hash(key), [&](int known) { return keys.at(std::size_t(known)) == key; });
        if (std::size_t(n) == keys.size())
            keys.push_back(key);
        return n;
    }
    int find(const std::string &key) const
    {
        return index.find(hash(key), [&](int known) { return keys.at(std::size_t(known)) == key; });
    }
};

// Distinct for distinct i (an odd multiplier is a bijection), of mixed
// lengths.
std::string key_of(int i)
{
    return "w" + std::to_string(std::uint32_t(i) * 2654435761u) + (i % 3 == 0 ? "ing" : "");
}

} // namespace

void TestHashIndex::keysKeepTheirNumbers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<bool>("same_hash");
    QTest::addRow("one key") << 1 << 0 << false;
    QTest::addRow("grown many times") << 200000 << 0 << false;
    QTest::addRow("reserved, then past the reserve") << 5000 << 3000 << false;
    QTest::addRow("every hash equal") << 300 << 0 << true;
}

void TestHashIndex::keysKeepTheirNumbers()
{
    QFETCH(int, count);
    QFETCH(int, reserved);
    QFETCH(bool, same_hash);
    Keys keys;
    keys.same_hash = same_hash;
    keys.index.reserve(std::size_t(reserved));
    for (int i = 0; i < count; ++i) {
        QCOMPARE(keys.insert(key_of(i)), i);
        QCOMPARE(keys.index.size(), i + 1);
    }
    // Added again: the number it has, nothing added.
    for (int i = 0; i < count; i += 97)
        QCOMPARE(keys.insert(key_of(i)), i);
    QCOMPARE(keys.index.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(keys.find(key_of(i)), i);
    for (int i = count; i < count + 50; ++i)
        QCOMPARE(keys.find(key_of(i)), -1);
    QCOMPARE(keys.find(std::string()), -1);
}

void TestHashIndex::emptyIndexesShareNothing()
{
    // Indexes that have no table yet start from the same empty slot: a key
    // added to one is no key of another.
    Keys first;
    Keys second;
    QCOMPARE(first.find("apple"), -1);
    QCOMPARE(first.insert("apple"), 0);
    QCOMPARE(second.find("apple"), -1);
    QCOMPARE(second.insert("pear"), 0);
    QCOMPARE(second.insert("apple"), 1);
    QCOMPARE(first.find("pear"), -1);
    QCOMPARE(HashIndex().first_number(hash_bytes("apple", 5)), -1);
}

void TestHashIndex::movedIndexTakesItsKeys()
{
    Keys from;
    for (int i = 0; i < 1000; ++i)
        from.insert(key_of(i));
    Keys to;
    to.index = std::move(from.index);
    to.keys = std::move(from.keys);
    from.keys.clear();
    QCOMPARE(to.index.size(), 1000);
    QCOMPARE(to.find(key_of(999)), 999);
    // The index moved from is empty, and usable again.
    QCOMPARE(from.index.size(), 0);
    QCOMPARE(from.find(key_of(5)), -1);
    QCOMPARE(from.insert(key_of(5)), 0);
    QCOMPARE(from.find(key_of(5)), 0);
    QCOMPARE(to.find(key_of(5)), 5);
}

void TestHashIndex::paddedHashEqualsByteHash()
{
    QRandomGenerator random(25);
    for (int size = 0; size <= 40; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::string bytes(std::size_t(size), '\0');
            for (char &c : bytes)
                c = char(1 + random.bounded(255));
            std::string padded = bytes + std::string(8, '\0');
            QCOMPARE(hash_padded(padded.data(), bytes.size()),
                     hash_bytes(bytes.data(), bytes.size()));
        }
    }
}

void TestHashIndex::hashIsTheGeneratorsHash()
{
    // The generator of data/ places the ready-made tables' words by its own
    // copy of the hash: both must give the same value for any bytes.
    QRandomGenerator random(7);
    QList<QByteArray> inputs = {QByteArray(),
                                QByteArray("a"),
                                QByteArray("abcdefgh"),
                                QByteArray("abcdefghi"),
                                QStringLiteral("über").toUtf8(),
                                QStringLiteral("词义").toUtf8()};
    for (int i = 0; i < 200; ++i) {
        QByteArray bytes(int(random.bounded(30)), '\0');
        for (char &c : bytes)
            c = char(random.bounded(256));
        inputs.append(bytes);
    }
    QByteArray hex_lines;
    for (const QByteArray &input : inputs)
        hex_lines += input.toHex() + '\n';
    QProcess python;
    python.setWorkingDirectory(QStringLiteral(LEXMORA_SOURCE_DIR "/tools"));
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-B"), QStringLiteral("-c"),
         QStringLiteral("import sys, build_data\n"
                        "for line in sys.stdin:\n"
                        "    print(build_data._table_hash(bytes.fromhex(line.strip())))\n")});
    QVERIFY(python.waitForStarted());
    python.write(hex_lines);
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i) {
        const QByteArray &input = inputs.at(i);
        QCOMPARE(lines.at(i).toUInt(), hash_bytes(input.constData(), std::size_t(input.size())));
    }
}

QTEST_GUILESS_MAIN(TestHashIndex)
#include "tst_hash_index.moc"
