#include "common/side_work.h"

#include "common/side_work_testing.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

std::atomic<bool> g_threads_fail{false};

bool threads_fail()
{
    static const bool from_environment = [] {
        const char *value = std::getenv("LEXMORA_SIDE_WORK_NO_THREADS");
        return value && std::strcmp(value, "1") == 0;
    }();
    return from_environment || g_threads_fail.load(std::memory_order_relaxed);
}

} // namespace

void side_work_testing::set_threads_fail(bool on)
{
    g_threads_fail.store(on);
}

SideWork::~SideWork()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SideWork::start(std::function<void()> work)
{
    if (m_thread.joinable())
        m_thread.join();
    m_work = std::move(work);
    m_error = nullptr;
    m_beside = false;
    try {
        if (threads_fail())
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        // Until the thread ends, it alone touches m_work and m_error.
        m_thread = std::thread([this] { run(); });
        m_beside = true;
    } catch (const std::system_error &) {
        // No thread to be had: m_work waits for join().
    }
}

void SideWork::run()
{
    try {
        m_work();
    } catch (...) {
        m_error = std::current_exception();
    }
    m_work = nullptr;
}

void SideWork::join()
{
    if (m_thread.joinable())
        m_thread.join();
    else if (m_work)
        run();
    if (m_error)
        std::rethrow_exception(m_error);
}
