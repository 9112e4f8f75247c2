// The pool with real worker processes.
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/config.hpp"
#include "qm/thumbs/pool.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace qm;
using namespace qm::thumbs;
using namespace qm::thumbs::testing_support;
using namespace std::chrono_literals;

namespace {

// Generous bounds: a failing test ends instead of hanging; nothing asserts a time.
constexpr auto k_patience = 60s;

using Env = std::map<std::string, std::string>;

struct PoolFixture {
    platform::Config cfg = platform::Config::from_environment();
    std::atomic<std::uint32_t> page_count{0};
    std::atomic<std::uint32_t> priority{0};
    std::unique_ptr<render::ThumbPool> pool;

    explicit PoolFixture(std::map<std::string, std::string> env = {}, PoolOptions o = {}) {
        for (auto& [k, v] : env) cfg.set_override(k, v);
        if (o.program.empty()) o.program = worker_program();
        o.config = &cfg;
        o.page_count = &page_count;
        o.priority_page = &priority;
        pool = make_thumb_pool(std::move(o));
    }
};

// Every result until the channel closes.
std::vector<render::ThumbPoolResult> drain(render::Receiver<render::ThumbPoolResult>& rx) {
    std::vector<render::ThumbPoolResult> out;
    for (;;) {
        auto r = rx.receive_for(k_patience);
        if (!r) {
            EXPECT_EQ(r.error(), render::RecvError::closed) << "the pool went quiet without closing";
            return out;
        }
        out.push_back(std::move(*r));
    }
}

std::vector<std::uint32_t> sorted_pages(const std::vector<render::ThumbPoolResult>& rs) {
    std::vector<std::uint32_t> v;
    for (auto& r : rs) v.push_back(r.page);
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> v;
    for (auto p = from; p < to; ++p) v.push_back(p);
    return v;
}

int nice_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    auto close = s.rfind(')');
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 19; ++i) rest >> field; // field 19 is the nice value
    return std::stoi(field);
}

// The kernel's names of this process's threads.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (auto& t : fs::directory_iterator("/proc/self/task")) {
        std::ifstream f(t.path() / "comm");
        std::string name;
        if (std::getline(f, name)) names.push_back(name);
    }
    return names;
}

// Pages that show their own index: bar b (left to right) is black when bit b
// of the index is set.
constexpr int k_bars = 13;
std::string barcoded_pages(int count) {
    std::vector<fixtures::PageSpec> specs;
    for (int p = 0; p < count; ++p) {
        std::string c = "0 g\n";
        for (int b = 0; b < k_bars; ++b)
            if ((p >> b) & 1) c += std::to_string(20 + b * 43) + " 300 40 300 re f\n";
        specs.push_back({fixtures::a4, 0, std::move(c)});
    }
    return fixtures::build_pdf(specs);
}

// The index a thumbnail of such a page shows, read at the middle of each bar.
int index_shown(const render::PageImage& img) {
    const double scale = img.width / fixtures::a4.width;
    const auto y = static_cast<std::uint32_t>((fixtures::a4.height - 450) * scale);
    int index = 0;
    for (int b = 0; b < k_bars; ++b) {
        const auto x = static_cast<std::uint32_t>((40 + b * 43) * scale);
        const std::uint8_t* px = img.pixels.data() + (std::size_t{y} * img.width + x) * 4;
        if (px[0] < 128 && px[1] < 128 && px[2] < 128) index |= 1 << b;
    }
    return index;
}

template <typename F>
bool eventually(F f) {
    const auto end = std::chrono::steady_clock::now() + k_patience;
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

} // namespace

TEST(ThumbPool, PipeModeDeliversEveryPageOnceAndLeavesNoProcess) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(30));
    PoolFixture f(Env{{"QM_POOL_N", "3"}});
    ASSERT_EQ(f.pool->pool_size(), 3u);
    // An early pool: the page count arrives after the workers started.
    auto rx = f.pool->spawn_pipes(pdf, std::nullopt, 3);
    ASSERT_TRUE(rx);
    f.page_count = 30;
    auto results = drain(*rx);
    EXPECT_EQ(sorted_pages(results), range(1, 30));
    for (auto& r : results) {
        EXPECT_EQ(r.image.width, 200u);
        EXPECT_EQ(r.image.height, 283u);
        EXPECT_EQ(r.image.pixels.size(), 200u * 283u * 4u);
    }
    f.pool->shutdown();
    EXPECT_TRUE(child_pids().empty());
}

// Workers find a page by its place in the page tree however deep it lies:
// each thumbnail shows its own page, near the start, across the bits of the
// index and at the very end of a large document.
TEST(ThumbPool, PagesDeepInALargeDocumentAreDrawnAsThemselves) {
    constexpr int count = 5000;
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", barcoded_pages(count));
    const std::vector<std::uint32_t> asked = {0, 1, 2, 1023, 1024, 2730, 4095, 4096, 4997, 4998, 4999};
    PoolFixture f;
    f.page_count = count;
    auto rx = f.pool->spawn_pipes(pdf, asked, 2);
    ASSERT_TRUE(rx);
    auto results = drain(*rx);
    EXPECT_EQ(sorted_pages(results), asked);
    for (auto& r : results) EXPECT_EQ(index_shown(r.image), static_cast<int>(r.page));
    f.pool->shutdown();
}

// A receiver slower than the workers holds a bounded number of pictures:
// the workers take no new page while the unread backlog is full, and every
// page still comes once it is read.
TEST(ThumbPool, WorkersTakeNoNewPageWhileTheUnreadBacklogIsFull) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(60));
    PoolOptions options;
    options.backlog_limit = 5;
    PoolFixture f({}, std::move(options));
    f.page_count = 60;
    auto rx = f.pool->spawn_pipes(pdf, range(1, 60), 2);
    ASSERT_TRUE(rx);
    for (int i = 0; i < 3000 && rx->queued() < 5; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(rx->queued(), 5u);
    // However long it waits unread, the backlog grows by no more than the
    // pages the two workers held when it filled (two each).
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(rx->queued(), 5u + 2 * 2);
    auto results = drain(*rx);
    EXPECT_EQ(sorted_pages(results), range(1, 60));
    f.pool->shutdown();
}

TEST(ThumbPool, EarlyPoolStopsAtTheEndMarkerWhenTheCountNeverComes) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(5));
    PoolFixture f;
    auto rx = f.pool->spawn_pipes(pdf, std::nullopt, 2);
    ASSERT_TRUE(rx);
    auto results = drain(*rx);
    // Sequential hand-out without a known end: every page from 1 reaches a worker.
    EXPECT_EQ(sorted_pages(results), range(1, 5));
    f.pool->shutdown();
}

TEST(ThumbPool, PagesNearestThePointedPageComeFirst) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(40));
    PoolFixture f;
    f.priority = 20;
    auto rx = f.pool->spawn_pipes(pdf, range(1, 40), 1);
    ASSERT_TRUE(rx);
    auto results = drain(*rx);
    ASSERT_EQ(results.size(), 39u);
    std::vector<std::uint32_t> first;
    for (size_t i = 0; i < 5; ++i) first.push_back(results[i].page);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{20, 21, 19, 22, 18}));
}

TEST(ThumbPool, WorkersRunAtTheAskedPriority) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(400));
    struct Case {
        std::optional<std::string> prio;
        int nice;
    } cases[] = {{{}, 19}, {"Above", 19}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (c.prio) env["QM_POOL_PRIO"] = *c.prio;
        // Pages held back: the workers start and wait, however fast they would
        // have drawn all 400 before their threads were counted.
        render::ThumbPoolGate held;
        held.close();
        PoolOptions options;
        options.first_screen_gate = &held;
        options.first_screen_wait = std::chrono::hours(1);
        PoolFixture f(env, std::move(options));
        auto rx = f.pool->spawn_pipes(pdf, range(1, 400), 2);
        ASSERT_TRUE(rx);
        std::vector<pid_t> kids;
        // Counted once they run the worker (the exec helper sets the priority before).
        auto is_worker = [](pid_t pid) {
            std::error_code ec;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == worker_program();
        };
        ASSERT_TRUE(eventually([&] {
            kids = child_pids();
            return kids.size() == 2 && std::all_of(kids.begin(), kids.end(), is_worker);
        }));
        for (pid_t k : kids) EXPECT_EQ(nice_of(k), c.nice);
        // One "thumb-io" thread per worker feeds it.
        EXPECT_TRUE(eventually([] {
            auto names = thread_names();
            return std::count(names.begin(), names.end(), "thumb-io") == 2;
        }));
        rx->reset(); // dropping the receiver stops the pool
        f.pool->shutdown();
        EXPECT_TRUE(child_pids().empty());
    }
}

TEST(ThumbPool, KilledWorkerLosesNoPages) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(300));
    PoolFixture f;
    auto rx = f.pool->spawn_pipes(pdf, range(1, 300), 1);
    ASSERT_TRUE(rx);
    std::vector<render::ThumbPoolResult> results;
    auto first = rx->receive_for(k_patience);
    ASSERT_TRUE(first);
    results.push_back(std::move(*first));
    auto kids = child_pids();
    ASSERT_EQ(kids.size(), 1u);
    ::kill(kids[0], SIGKILL); // not reaped yet: the pid is still this worker's
    auto rest = drain(*rx);
    for (auto& r : rest) results.push_back(std::move(r));
    EXPECT_EQ(sorted_pages(results), range(1, 300));
    f.pool->shutdown();
    EXPECT_TRUE(child_pids().empty());
}

TEST(ThumbPool, PagesThatCannotBeDrawnNeverStallTheWorker) {
    auto dir = fresh_dir();
    // Pages 1 to 3 are far too tall to draw: the worker answers none of them.
    std::vector<fixtures::PageSize> sizes{fixtures::a4, {10, 3000}, {10, 3000}, {10, 3000}, fixtures::a4,
                                          fixtures::a4};
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(sizes));
    PoolFixture f;
    auto rx = f.pool->spawn_pipes(pdf, range(1, 6), 1);
    ASSERT_TRUE(rx);
    EXPECT_EQ(sorted_pages(drain(*rx)), (std::vector<std::uint32_t>{4, 5}));
}

TEST(ThumbPool, EmptyListClosesTheChannel) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(3));
    PoolFixture f;
    auto rx = f.pool->spawn_pipes(pdf, std::vector<std::uint32_t>{}, 2);
    ASSERT_TRUE(rx);
    EXPECT_TRUE(drain(*rx).empty());
    f.pool->shutdown();
    EXPECT_TRUE(child_pids().empty());
}

TEST(ThumbPool, StuckWorkerNeverHangsTheShutdown) {
    // A "worker" that floods its output with garbage and then ignores
    // everything but SIGKILL.
    PoolOptions o;
    o.program = bin_dir() / "qm-test-child";
    o.role_args = {"stuck"};
    o.stop_grace = 100ms;
    PoolFixture f({}, o);
    auto rx = f.pool->spawn_pipes("/nonexistent.pdf", range(1, 10), 2);
    ASSERT_TRUE(rx);
    EXPECT_TRUE(drain(*rx).empty());
    f.pool->shutdown();
    EXPECT_TRUE(child_pids().empty());

    // Shut down while they are still flooding and nobody reads the results.
    PoolFixture g({}, o);
    auto rx2 = g.pool->spawn_pipes("/nonexistent.pdf", range(1, 10), 2);
    ASSERT_TRUE(eventually([] { return !child_pids().empty(); }));
    g.pool->shutdown();
    EXPECT_TRUE(child_pids().empty());
}

TEST(ThumbPool, SpawnFailureIsReportedAndThePoolCloses) {
    PoolOptions o;
    o.program = bin_dir() / "no-such-worker";
    PoolFixture f({}, o);
    ::testing::internal::CaptureStderr();
    auto rx = f.pool->spawn_pipes("/nonexistent.pdf", std::nullopt, 2);
    ASSERT_TRUE(rx);
    EXPECT_TRUE(drain(*rx).empty());
    f.pool->shutdown();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[thumb-pool] spawn failed: No such file or directory\n"
                   "[thumb-pool] spawn failed: No such file or directory\n");
}

TEST(ThumbPool, FileModeFillsTheWorkFolderAndCleanUpRemovesIt) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(12));
    auto work = dir / "work";
    fs::create_directories(work);
    write_fixture(work, "c0", ""); // the render thread draws page 0 itself
    PoolFixture f(Env{{"QM_POOL_N", "2"}});
    ASSERT_TRUE(f.pool->spawn_files(pdf, work, "*", 2));
    auto all_there = [&] {
        for (int p = 1; p < 12; ++p)
            if (!fs::exists(work / ("p" + std::to_string(p) + ".bin"))) return false;
        return true;
    };
    ASSERT_TRUE(eventually(all_there));
    EXPECT_TRUE(eventually([] { return child_pids().empty(); })); // every worker reaped
    EXPECT_FALSE(fs::exists(work / "p0.bin"));
    f.pool->clean_work_dir(work);
    f.pool->clean_work_dir({}); // nothing to do
    EXPECT_TRUE(eventually([&] { return !fs::exists(work); }));
    f.pool->shutdown();
}

TEST(ThumbPool, FileModeWorkerKilledMidRunIsReplaced) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(400));
    auto work = dir / "work";
    PoolFixture f;
    ASSERT_TRUE(f.pool->spawn_files(pdf, work, "*", 1));
    ASSERT_TRUE(eventually([&] { return fs::exists(work / "p0.bin"); }));
    auto kids = child_pids();
    ASSERT_EQ(kids.size(), 1u);
    ::kill(kids[0], SIGKILL);
    // The replacement finishes the list; only the page being drawn at the kill
    // can be missing (its claim file stays).
    ASSERT_TRUE(eventually([&] { return fs::exists(work / "p399.bin"); }));
    EXPECT_TRUE(eventually([] { return child_pids().empty(); }));
    int missing = 0;
    for (int p = 0; p < 400; ++p) missing += !fs::exists(work / ("p" + std::to_string(p) + ".bin"));
    EXPECT_LE(missing, 1);
    f.pool->shutdown();
}

TEST(ThumbPool, ShutdownEndsFileModeWorkersMidRun) {
    auto dir = fresh_dir();
    auto pdf = write_fixture(dir, "a.pdf", fixtures::pages(2000, fixtures::a4, false));
    PoolFixture f;
    ASSERT_TRUE(f.pool->spawn_files(pdf, dir / "work", "*", 2));
    ASSERT_TRUE(eventually([] { return child_pids().size() == 2; }));
    f.pool->shutdown();
    EXPECT_TRUE(child_pids().empty());
}

TEST(ThumbPool, CleanUpRetriesThenGivesUp) {
    struct Case {
        int failures;  // attempts that fail before one succeeds
        int attempts;  // allowed
        int made;      // attempts made
        bool removed;
    } cases[] = {{0, 20, 1, true}, {3, 20, 4, true}, {19, 20, 20, true}, {25, 20, 20, false}};
    for (const auto& c : cases) {
        std::mutex m;
        int calls = 0;
        bool removed = false;
        PoolOptions o;
        o.clean_attempts = c.attempts;
        o.clean_pause = 1ms;
        o.remove_dir = [&](const fs::path& p) {
            std::lock_guard lock(m);
            EXPECT_EQ(p, "/work/dir");
            if (++calls <= c.failures) return false;
            removed = true;
            return true;
        };
        PoolFixture f({}, o);
        f.pool->clean_work_dir("/work/dir");
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(m);
            return removed || calls == c.attempts;
        }));
        f.pool->shutdown(); // joins the clean-up thread
        EXPECT_EQ(calls, c.made) << c.failures;
        EXPECT_EQ(removed, c.removed) << c.failures;
    }
}
