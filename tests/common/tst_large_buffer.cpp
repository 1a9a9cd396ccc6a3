/*
 * Drives LargeBuffer through growing, shrinking, zeroing and moving, at sizes on both sides of the
 * point where it changes from heap to mapping. The contents are written from a pattern computed
 * from each byte's position and then compared with it, so lost or displaced bytes are noticed. The
 * data-driven tests choose step, reserve and total so that growth happens in many small steps or
 * in one large one.
 */
#include "common/large_buffer.h"

#include <QtTest>
#include <cstring>

// LargeBuffer moves from the heap to a mapping at 1 MiB and grows a mapping
// by remapping it; every step must keep the bytes written so far.
class TestLargeBuffer : public QObject
{
    Q_OBJECT

private slots:
    void growingKeepsBytes_data();
    void growingKeepsBytes();
    void zeroedAfterUse_data();
    void zeroedAfterUse();
    void movesOwnership();
};

namespace {

// The value depends on the position, so bytes copied to a wrong offset differ, which a constant
// fill would hide. For position 1 the product shifted right by 13 is 324027, whose low byte is
// 187.
char pattern(std::size_t at)
{
    return static_cast<char>((at * 2654435761u) >> 13);
}

// The first byte that does not follow the pattern, or -1.
qint64 first_wrong(const char *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != pattern(i))
            return qint64(i);
    }
    return -1;
}

} // namespace

void TestLargeBuffer::growingKeepsBytes_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<int>("total");
    QTest::addRow("small steps over 1 MiB") << 14 << 0 << (3 << 19);
    QTest::addRow("odd steps, several remaps") << 4099 << 0 << (11 << 20);
    // The first step asks for 5 MiB with 1 MiB reserved, so a single extend has to outgrow the
    // reserve; the second adds the last 1 MiB.
    QTest::addRow("one step past the reserve") << (5 << 20) << (1 << 20) << (6 << 20);
    QTest::addRow("reserved exactly") << 10 << 123456 << 123456;
}

void TestLargeBuffer::growingKeepsBytes()
{
    QFETCH(int, step);
    QFETCH(int, reserved);
    QFETCH(int, total);
    LargeBuffer buffer;
    buffer.reserve(std::size_t(reserved));
    QVERIFY(buffer.capacity() >= std::size_t(reserved));
    std::size_t size = 0;
    while (size < std::size_t(total)) {
        // The last step is cut to what is left: 123456 bytes in tens end with a step of 6.
        const std::size_t n = std::min<std::size_t>(std::size_t(step), total - size);
        char *at = buffer.extend(n);
        QVERIFY(at == buffer.data() + size); // not QCOMPARE: that reads char * as text
        for (std::size_t i = 0; i < n; ++i)
            at[i] = pattern(size + i);
        size += n;
        QCOMPARE(buffer.size(), size);
    }
    QCOMPARE(first_wrong(buffer.data(), buffer.size()), qint64(-1));
#ifdef Q_OS_LINUX
    // Capacity decides, not size: a buffer with 1 MiB reserved is mapped before it holds a byte.
    QCOMPARE(buffer.is_mapped(), buffer.capacity() >= (std::size_t(1) << 20));
#endif

    // Cut back, then grow again: the kept part stays.
    buffer.resize(size / 3);
    // Zeroing the new part would wipe kept bytes if extend returned a place inside them.
    char *again = buffer.extend(size);
    std::memset(again, 0, size);
    QCOMPARE(first_wrong(buffer.data(), size / 3), qint64(-1));
}

void TestLargeBuffer::zeroedAfterUse_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addRow("heap") << 8192;
    QTest::addRow("mapping") << (3 << 20);
}

void TestLargeBuffer::zeroedAfterUse()
{
    QFETCH(int, bytes);
    LargeBuffer buffer;
    // Twice the later size is filled with non-zero bytes first, so assign_zeroed has old content
    // to clear.
    std::memset(buffer.extend(std::size_t(bytes) * 2), 0x5A, std::size_t(bytes) * 2);
    buffer.assign_zeroed(std::size_t(bytes));
    QCOMPARE(buffer.size(), std::size_t(bytes));
    const char *data = buffer.data();
    QVERIFY(std::all_of(data, data + bytes, [](char c) { return c == 0; }));
    buffer.assign_zeroed(0);
    QVERIFY(buffer.empty());
}

void TestLargeBuffer::movesOwnership()
{
    for (const std::size_t size : {std::size_t(100), std::size_t(3) << 20}) {
        LargeBuffer a;
        char *at = a.extend(size);
        for (std::size_t i = 0; i < size; ++i)
            at[i] = pattern(i);
        LargeBuffer b(std::move(a));
        // The source must let go of its memory, or two buffers would release the same block.
        QVERIFY(a.empty() && a.data() == nullptr);
        QCOMPARE(first_wrong(b.data(), b.size()), qint64(-1));
        LargeBuffer c;
        // Gives the target memory of its own, so the move assignment has to replace a buffer in
        // use.
        c.extend(10);
        c = std::move(b);
        QVERIFY(b.empty() && b.data() == nullptr);
        QCOMPARE(c.size(), size);
        QCOMPARE(first_wrong(c.data(), c.size()), qint64(-1));
    }
}

QTEST_GUILESS_MAIN(TestLargeBuffer)
#include "tst_large_buffer.moc"
