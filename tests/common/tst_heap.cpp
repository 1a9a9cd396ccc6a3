#include "common/platform.h"

#include <QFile>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <memory>

// After platform::prepare_heap, the blocks of a count (megabytes, below the
// 32 MiB threshold) come from the main heap's first step, marked for
// transparent huge pages, and memory given back is used again.
class TestHeap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blocksComeFromMarkedHeap_data();
    void blocksComeFromMarkedHeap();
    void blocksStartPastUnalignedHead();
    void freedMemoryIsReused();
    void threadHeapIsMarked();
};

namespace {

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kTuned = true;
#else
constexpr bool kTuned = false;
#endif

struct Region
{
    bool found = false;
    bool heap = false;        // the [heap] of brk
    bool huge_pages = false;  // VmFlags hg
    quintptr start = 0;       // of the mapping
};

// The mapping that holds `address`, from /proc/self/smaps.
Region region_of(const void *address)
{
    Region region;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return region;
    const auto at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray &raw : smaps.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.left(space).contains(':')) {
            bool ok1 = false, ok2 = false;
            const quintptr from = line.left(dash).toULongLong(&ok1, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            inside = ok1 && ok2 && from <= at && at < to;
            if (inside) {
                region.found = true;
                region.start = from;
                region.heap = line.endsWith("[heap]");
            }
        } else if (inside && line.startsWith("VmFlags:")) {
            region.huge_pages = line.split(' ').contains("hg");
        }
    }
    return region;
}

} // namespace

void TestHeap::initTestCase()
{
    platform::prepare_heap();
}

void TestHeap::blocksComeFromMarkedHeap_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::newRow("1 MiB") << 1;
    QTest::newRow("4 MiB") << 4;
    QTest::newRow("20 MiB") << 20;
}

void TestHeap::blocksComeFromMarkedHeap()
{
    QFETCH(int, megabytes);
    const std::size_t size = std::size_t(megabytes) << 20;
    char *block = static_cast<char *>(std::malloc(size));
    QVERIFY(block);
    std::memset(block, 0x5A, size);
    // Both ends: the whole block lies in one marked mapping.
    const Region first = region_of(block);
    const Region last = region_of(block + size - 1);
    std::free(block);
    QVERIFY(first.found && last.found);
    QCOMPARE(first.heap, kTuned);
    QCOMPARE(last.heap, kTuned);
    QCOMPARE(last.huge_pages, kTuned);
}

void TestHeap::blocksStartPastUnalignedHead()
{
    if (!kTuned)
        return;
    // Before the heap's first 2 MiB boundary no huge page fits: blocks made
    // there would fault page by page. Small and large, they start past it.
    constexpr quintptr kHugePage = quintptr(2) << 20;
    for (const std::size_t size : {std::size_t(64) << 10, std::size_t(256) << 10, std::size_t(1) << 20}) {
        void *block = std::malloc(size);
        QVERIFY(block);
        const Region region = region_of(block);
        const auto at = reinterpret_cast<quintptr>(block);
        std::free(block);
        QVERIFY(region.heap);
        // The [heap] mapping may be split where the marking starts.
        Region heap_start = region;
        while (heap_start.start > 0) {
            const Region below = region_of(reinterpret_cast<const void *>(heap_start.start - 1));
            if (!below.found || !below.heap)
                break;
            heap_start = below;
        }
        const quintptr boundary = (heap_start.start + kHugePage - 1) & ~(kHugePage - 1);
        QVERIFY2(at >= boundary, qPrintable(QStringLiteral("a block of %1 bytes at %2, heap "
                                                            "from %3")
                                                 .arg(size)
                                                 .arg(at, 0, 16)
                                                 .arg(heap_start.start, 0, 16)));
    }
}

void TestHeap::freedMemoryIsReused()
{
    if (!kTuned)
        return;
    // A block given back stays in the heap instead of going back to the
    // system, and the next one of its size takes its pages.
    const std::size_t size = std::size_t(8) << 20;
    quintptr first_at = 0;
    Region region;
    if (void *first = std::malloc(size)) {
        std::memset(first, 1, size);
        first_at = reinterpret_cast<quintptr>(first);
        region = region_of(first);
        std::free(first);
    }
    QVERIFY(first_at != 0);
    quintptr second_at = 0;
    if (void *second = std::malloc(size)) {
        second_at = reinterpret_cast<quintptr>(second);
        std::free(second);
    }
    QVERIFY(second_at != 0);
    // Where the next block goes, the pages of the last one are used again.
    QVERIFY2(second_at < first_at + size && first_at < second_at + size,
             "the freed block's memory was not used again");
    QVERIFY(region.heap);
}

void TestHeap::threadHeapIsMarked()
{
    // A thread's blocks come from a heap of its own, not the main one; once
    // prepared, that heap is marked too.
    const std::size_t size = std::size_t(1) << 20;
    Region region;
    bool allocated = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        platform::prepare_thread_heap();
        char *block = static_cast<char *>(std::malloc(size));
        allocated = block != nullptr;
        if (!block)
            return;
        std::memset(block, 0x5A, size);
        region = region_of(block + size - 1);
        std::free(block);
    }));
    thread->start();
    QVERIFY(thread->wait(60000));
    QVERIFY(allocated);
    QVERIFY(region.found);
    QVERIFY(!region.heap);
    QCOMPARE(region.huge_pages, kTuned);
}

QTEST_GUILESS_MAIN(TestHeap)
#include "tst_heap.moc"
