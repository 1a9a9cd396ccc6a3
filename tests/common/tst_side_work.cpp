#include "common/side_work.h"
#include "common/side_work_testing.h"

#include <QtTest>
#include <atomic>
#include <stdexcept>
#include <thread>

// SideWork runs its work once, on a thread of its own or, when none can be
// had, on the caller's thread at the join; what the work throws reaches the
// caller at the join either way.
class TestSideWork : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { side_work_testing::set_threads_fail(false); }
    void runs_once_where_expected_data();
    void runs_once_where_expected();
    void failure_reaches_the_join_data();
    void failure_reaches_the_join();
    void work_left_for_the_join_is_dropped_unjoined();
    void destructor_waits_for_the_thread();
    void restart_joins_the_work_before();
};

void TestSideWork::runs_once_where_expected_data()
{
    QTest::addColumn<bool>("threads_fail");
    QTest::addRow("a thread to be had") << false;
    QTest::addRow("no thread to be had") << true;
}

void TestSideWork::runs_once_where_expected()
{
    QFETCH(bool, threads_fail);
    side_work_testing::set_threads_fail(threads_fail);
    std::atomic<int> runs{0};
    std::thread::id ran_on;
    SideWork work([&] {
        ran_on = std::this_thread::get_id();
        ++runs;
    });
    QCOMPARE(work.beside(), !threads_fail);
    if (threads_fail)
        QCOMPARE(runs.load(), 0); // not before the join
    work.join();
    QCOMPARE(runs.load(), 1);
    QCOMPARE(ran_on == std::this_thread::get_id(), threads_fail);
    work.join();
    QCOMPARE(runs.load(), 1);
}

void TestSideWork::failure_reaches_the_join_data()
{
    runs_once_where_expected_data();
}

void TestSideWork::failure_reaches_the_join()
{
    QFETCH(bool, threads_fail);
    side_work_testing::set_threads_fail(threads_fail);
    SideWork work([] { throw std::runtime_error("side failure"); });
    for (int join = 0; join < 2; ++join) {
        bool caught = false;
        try {
            work.join();
        } catch (const std::runtime_error &error) {
            caught = QByteArray(error.what()) == "side failure";
        }
        QVERIFY2(caught, join == 0 ? "first join" : "second join");
    }
    // A new work starts clean.
    work.start([] {});
    work.join();
}

void TestSideWork::work_left_for_the_join_is_dropped_unjoined()
{
    side_work_testing::set_threads_fail(true);
    bool ran = false;
    {
        SideWork work([&] { ran = true; });
        QVERIFY(!work.beside());
    }
    QVERIFY(!ran);
}

void TestSideWork::destructor_waits_for_the_thread()
{
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    {
        SideWork work([&] {
            while (!release.load())
                std::this_thread::yield();
            ended = true;
        });
        QVERIFY(work.beside());
        release = true;
    }
    QVERIFY(ended.load());
}

void TestSideWork::restart_joins_the_work_before()
{
    std::atomic<int> order{0};
    int first = -1;
    int second = -1;
    SideWork work([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first = order++;
    });
    work.start([&] { second = order++; });
    work.join();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
}

QTEST_GUILESS_MAIN(TestSideWork)
#include "tst_side_work.moc"
