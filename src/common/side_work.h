#pragma once

#include <exception>
#include <functional>
#include <thread>

// Work run beside the caller: on a thread of its own when the system gives
// one, otherwise on the caller's thread, where the caller joins it. Either
// way the work runs once and whatever it throws reaches the caller at
// join(), so no job loses output or aborts for want of a thread.
//
// Work that waits for the caller (a handshake, a queue it empties) would
// never end when run at the join: give this only work that can run to its
// end on its own, after the caller's share.
class SideWork final
{
public:
    SideWork() = default;
    explicit SideWork(std::function<void()> work) { start(std::move(work)); }
    // Waits for a work on its thread and drops what it threw; a work that
    // was left for the join is dropped unrun. A caller that wants the
    // work's result or failure joins first.
    ~SideWork();
    SideWork(const SideWork &) = delete;
    SideWork &operator=(const SideWork &) = delete;

    // Starts `work` on a thread of its own, or keeps it for join() when no
    // thread can be had. One work at a time: a work still running is waited
    // for first, one left for the join is dropped, and their failure with it.
    void start(std::function<void()> work);
    // Waits for the work, or runs it here when it has no thread. Rethrows
    // what the work threw, at every join until another work starts. Does
    // nothing without a work.
    void join();
    // Whether the work runs on a thread of its own.
    bool beside() const { return m_beside; }

private:
    void run();

    std::function<void()> m_work; // until it has run
    std::exception_ptr m_error;
    bool m_beside = false;
    std::thread m_thread;
};
