// The built program, offscreen, opening a PDF given on its command line.
#include "qm/fixtures/driver_harness.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/fixtures/spawn.hpp"
#include "qm/render/signature.hpp"
#include "qm/render/thumb_cache.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using qm::fixtures::slurp;

namespace {

fs::path test_tmp()
{
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp");
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class Program {
public:
    explicit Program(fs::path root) : root_(std::move(root))
    {
        for (const char* d : {"tmp", "cache", "state", "data", "config", "home"})
            fs::create_directories(root_ / d);
        env_ = {{"TMPDIR", (root_ / "tmp").string()},          {"XDG_CACHE_HOME", (root_ / "cache").string()},
                {"XDG_STATE_HOME", (root_ / "state").string()}, {"XDG_DATA_HOME", (root_ / "data").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()}, {"HOME", (root_ / "home").string()},
                {"QT_QPA_PLATFORM", "offscreen"},              {"PATH", "/usr/bin:/bin"},
                {"QM_POOL_N", "2"},                             {"QM_STDERR_DIRECT", "1"},
                // Long enough for every thumbnail; the test ends the program once it has seen them.
                {"QM_TEST_QUIT_MS", "60000"}};
    }

    // Starts the program on `pdf` and waits until standard error shows every
    // line of `wanted`, then ends it; the quit hook bounds a run that stalls.
    std::string run_until(const fs::path& pdf, const std::vector<std::string>& wanted,
                          const std::function<bool()>& also = [] { return true; })
    {
        const fs::path err = root_ / "stderr.txt";
        const pid_t pid = qm::fixtures::spawn_with_files({QM_QUILLMERE_EXE, pdf.string()}, env_, "/dev/null", err);
        const int rc = pid > 0 ? 0 : -1;
        EXPECT_EQ(rc, 0);
        if (rc != 0)
            return {};
        auto seen_all = [&] {
            const std::string text = slurp(err);
            for (const auto& w : wanted)
                if (!has(text, w))
                    return false;
            return also();
        };
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1200 && !ended; ++i) {  // a hang guard of one minute
            if (seen_all())
                break;
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        return slurp(err);
    }

    fs::path thumb_cache_dir() const { return root_ / "cache" / "quillmere" / "Quillmere_thumbs" / "cache"; }

private:
    fs::path root_;
    std::map<std::string, std::string> env_;
};

TEST(Program, OpensItsPdfArgumentAndFillsTheThumbnailCache)
{
    const fs::path root = test_tmp() / "results-program";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path pdf = root / "set-of-37.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(37)));
    Program program(root);

    // The pool's thumbnails reach the disk cache after they reach the page strip,
    // the metadata once the page sizes are known: the run waits for both.
    const auto sig = qm::render::document_signature(pdf.string());
    const auto cache = qm::render::make_thumb_cache(root / "cache" / "quillmere" / "Quillmere_thumbs");
    auto cached_entries = [&] {
        int entries = 0;
        for (std::uint32_t p = 0; p < 37; ++p)
            entries += qm::render::thumb_cache_entry_valid(cache, sig, p, 200);
        return entries;
    };
    auto cache_filled = [&] {
        return fs::exists(qm::render::thumb_cache_meta_path(cache, sig)) && cached_entries() == 37;
    };
    const std::string cold = program.run_until(
        pdf, {"[render] doc opened: 37 pages", "all thumbnails rendered (done=37 of 37)"}, cache_filled);
    EXPECT_TRUE(has(cold, "[render] doc opened: 37 pages")) << cold;
    EXPECT_TRUE(has(cold, "[perf] t+")) << cold;
    EXPECT_TRUE(has(cold, "ms all thumbnails rendered (done=37 of 37)")) << cold;
    EXPECT_TRUE(has(cold, "ms doc opened: 37 pages (open=")) << cold;

    EXPECT_TRUE(fs::exists(qm::render::thumb_cache_meta_path(cache, sig))) << program.thumb_cache_dir();
    EXPECT_EQ(cached_entries(), 37);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(program.thumb_cache_dir()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 38u);  // 37 entries and the metadata, no temporaries left

    const std::string warm = program.run_until(pdf, {"[render] opened TU CACHE: 37 pages", "all thumbnails rendered"});
    EXPECT_TRUE(has(warm, "[render] opened TU CACHE: 37 pages")) << warm;
    EXPECT_TRUE(has(warm, "ms doc opened: 37 pages (open=0ms)")) << warm;
    EXPECT_TRUE(has(warm, "all thumbnails rendered (done=37 of 37)")) << warm;
}

TEST(Program, ADocumentWithoutPagesOpensWithTheStatusAndNoDialog)
{
    const fs::path root = test_tmp() / "results-no-pages";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path pdf = root / "empty.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::no_pages()));
    qm::fixtures::DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()});
    ASSERT_TRUE(h.started());
    const auto shown = h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) {
        return !r.value("status", std::string()).empty();
    });
    ASSERT_TRUE(shown) << h.stderr_text();
    const std::string status = shown->record.value("status", std::string());
    EXPECT_TRUE(status == "PDF không có trang nào" || status == "The PDF has no pages") << status;
    EXPECT_EQ(shown->record.value("confirm", std::string()), "");
    EXPECT_EQ(shown->record.value("pages", -1), 0);
    EXPECT_TRUE(has(h.stderr_text(), "doc opened: 0 pages")) << h.stderr_text();
    EXPECT_FALSE(has(h.stderr_text(), "open failed")) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(Program, AThreeThousandPageOpenFillsItsRowsInShortTurnsAndShowsTheFirstTenBeforeThePoolHandsOutMore)
{
    const fs::path root = test_tmp() / "results-3000-pages";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path pdf = root / "pages-3000.pdf";
    const auto bytes = qm::fixtures::make_named("pages:3000");
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, *bytes));
    // The pool's hang guard beyond any wait of this test: the order below is
    // the gate's doing, whatever the machine's load. Slow turns count the UI
    // thread's CPU time, so that a loaded machine's preemption is not taken
    // for a long turn.
    qm::fixtures::DriverHarness h(
        QM_QUILLMERE_EXE, {pdf.string()},
        {{"QM_POOL_N", "2"}, {"QM_POOL_FIRST_SCREEN_MS", "600000"}, {"QM_TEST_UI_CPU_TIME", "1"}});
    ASSERT_TRUE(h.started());

    // The record counts the pages at the open; "complete" follows the last row.
    const auto complete = h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) {
        return r.value("pages", 0) == 3000 && r.value("complete", false);
    });
    ASSERT_TRUE(complete) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("page rows complete: 3000 rows in ")) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("first 10 thumbnails rendered", std::chrono::seconds(60))) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("[thumb-pool] first page out: ", std::chrono::seconds(60))) << h.stderr_text();
    const std::string err = h.stderr_text();

    // A bounded number of rows per turn: the open's rows took turns of their own.
    const auto at = err.find("page rows complete: 3000 rows in ");
    const int turns = std::atoi(err.c_str() + at + std::string_view("page rows complete: 3000 rows in ").size());
    EXPECT_GE(turns, 3) << err;
    // In order: the open's request, the opened document, its last row.
    const auto requested = err.find("open requested");
    const auto opened = err.find("ms doc opened: 3000 pages");
    ASSERT_NE(requested, std::string::npos) << err;
    ASSERT_NE(opened, std::string::npos) << err;
    EXPECT_LT(requested, opened);
    EXPECT_LT(opened, at);

    // The first ten cards have their pictures before the pool hands out a page,
    // and the first it hands out is the eleventh or one past a wider screen.
    const auto shown = err.find("first 10 thumbnails rendered");
    const auto first_out = err.find("[thumb-pool] first page out: ");
    EXPECT_LT(shown, first_out) << err;
    const int page = std::atoi(err.c_str() + first_out + std::string_view("[thumb-pool] first page out: ").size());
    EXPECT_GE(page, 10) << err;
    EXPECT_TRUE(has(err.substr(first_out, err.find('\n', first_out) - first_out), "once the first screen was shown"))
        << err;
    // No turn of the open, from its opened document to its first ten pictures
    // and last row, held the UI thread past 8 ms of its own time.
#if !defined(__SANITIZE_ADDRESS__)  // a sanitized program spends several times its own time
    EXPECT_FALSE(has(err, "[ui-slow]")) << err;
#endif
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

} // namespace
