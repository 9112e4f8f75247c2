/*
 * Checks the executable's path, the clocks, and the names and priorities of threads. The thread
 * tests do their work in a short-lived thread and read the result back from the kernel, so the
 * test runner's own name and priority stay as they were. Values written inside such a thread are
 * compared only after join, which makes them visible to the main thread.
 */
#include "qm/platform/clock.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/thread_name.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace qm::platform;
using namespace std::chrono_literals;

TEST(ExePath, IsThisTestBinary) {
    auto p = executable_path();
    EXPECT_TRUE(p.is_absolute());
    EXPECT_EQ(p.filename(), "platform_tests");
    EXPECT_EQ(executable_dir(), p.parent_path());
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock clock;
    auto t0 = clock.now();
    EXPECT_EQ(clock.now(), t0);
    clock.advance(1500ms);
    EXPECT_EQ(clock.now() - t0, 1500ms);
    clock.set(t0 + 60s);
    EXPECT_EQ(clock.now(), t0 + 60s);
    const Clock& as_base = clock;
    EXPECT_EQ(as_base.now(), t0 + 60s);
}

TEST(Clock, SteadyClockIsMonotonicAndUnixTimeIsPlausible) {
    auto a = steady_clock().now();
    auto b = steady_clock().now();
    EXPECT_LE(a, b);
    EXPECT_GT(unix_millis_now(), 1'600'000'000'000); // after 2020
}

TEST(ThreadName, KernelGetsFifteenBytesLogKeepsAll) {
    std::string full, kernel;
    std::thread t([&] {
        set_thread_name("pdfium-render-long-name");
        full = current_thread_name();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        kernel = buf;
    });
    t.join();
    EXPECT_EQ(full, "pdfium-render-long-name");
    EXPECT_EQ(kernel, "pdfium-render-l");
}

TEST(ThreadName, AStarterNamesItsThreadBeforeItRuns) {
    // The thread waits until named and checked from outside: the name is the starter's doing.
    std::atomic<bool> checked{false};
    // Keeps the thread alive and idle, so its handle is still valid when the name is set and read
    // from outside.
    std::thread t([&] { checked.wait(false); });
    set_thread_name(t, "pdfium-render-long-name");
    char buf[32] = {};
    pthread_getname_np(t.native_handle(), buf, sizeof buf);
    // The store must come before the notify: a woken waiter compares the value again and would go
    // back to sleep on false.
    checked = true;
    checked.notify_one();
    t.join();
    EXPECT_STREQ(buf, "pdfium-render-l");
    std::thread never;
    set_thread_name(never, "nothing");  // no thread: nothing happens
}

TEST(ThreadName, CutsOnACharacterBoundary) {
    std::string kernel;
    std::thread t([&] {
        // Fourteen letters and the two bytes of é make 16, one over the kernel's 15. Cutting at 15
        // would leave half a character, so the name ends after 14.
        set_thread_name("abcdefghijklmn\xc3\xa9z"); // é straddles byte 15
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        kernel = buf;
    });
    t.join();
    EXPECT_EQ(kernel, "abcdefghijklmn");
}

TEST(ThreadPriority, MapsPrioritiesToNiceValues) {
    EXPECT_EQ(nice_value(Priority::idle), 19);
    EXPECT_EQ(nice_value(Priority::below_normal), 10);
    EXPECT_EQ(nice_value(Priority::normal), 0);
    EXPECT_EQ(nice_value(Priority::above_normal), -5);
}

TEST(ThreadPriority, LoweringAThreadChangesOnlyThatThread) {
    int before_main = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    // Lies outside the nice range of -20 to 19, so a value that was never written cannot pass for
    // a real one.
    int seen = -100;
    bool ok = false;
    std::thread t([&] {
        // Done in a thread that is about to end, because an unprivileged process may not be able
        // to lower a nice value again.
        ok = set_thread_priority(Priority::idle);
        seen = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen, 19);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))), before_main);
}
