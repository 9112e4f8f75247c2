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
    // How long each of those turns holds the UI thread is a matter of speed,
    // which a crowded machine bends even in the thread's own time (a 1 ms
    // turn was once read at 17 ms): bench/large_document times the turns of
    // this open on a quiet machine and under load, from the same "[ui-slow]"
    // lines. Here the turns' number and order are what is held.
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// Strongly blue pixels of the page strip in a window picture (the strip's row
// of cards, left of the current-slide card).
int blue_strip_pixels(const qm::fixtures::DriverReply& r)
{
    const int width = static_cast<int>(r.record.value("width", 0.0));
    if (width <= 0 || r.frame.size() < static_cast<std::size_t>(width) * 4 * 140)
        return 0;
    int n = 0;
    for (int y = 56; y < 138; ++y)
        for (int x = 0; x < width - 340; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            const auto red = static_cast<unsigned char>(r.frame[i]);
            const auto green = static_cast<unsigned char>(r.frame[i + 1]);
            const auto blue = static_cast<unsigned char>(r.frame[i + 2]);
            n += blue > 180 && red < 80 && green < 80;
        }
    return n;
}

TEST(Program, TheStripScrolledFarAndBackShowsItsPicturesAgainFromTheDiskCache)
{
    const fs::path root = test_tmp() / "results-far-and-back";
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path pdf = root / "blue-1000.pdf";
    constexpr std::uint32_t pages = 1000;
    // Wide blue pages: small thumbnails, all of them within the disk cache's size.
    const std::vector<qm::fixtures::Rgb> colours(pages, qm::fixtures::Rgb{0, 0, 255});
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::flat_colour_pages(colours, {842, 420})));
    qm::fixtures::DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()},
                                  {{"QM_POOL_N", "2"}, {"QM_THUMB_MEMORY_MB", "1"}});
    ASSERT_TRUE(h.started());
    const auto state = R"({"act":"state"})";
    ASSERT_TRUE(h.send_until(state, [](const nlohmann::json& r) {
        return r.value("pages", 0) == 1000 && r.value("complete", false);
    })) << h.stderr_text();
    ASSERT_TRUE(h.wait_for_stderr("all thumbnails rendered (done=1000 of 1000)", std::chrono::seconds(120)))
        << h.stderr_text();
    // Every page's thumbnail on disk (the pool's reach it once the pool is done).
    const auto sig = qm::render::document_signature(pdf.string());
    const auto cache = qm::render::make_thumb_cache(h.root() / "cache" / "quillmere" / "Quillmere_thumbs");
    const auto all_on_disk = [&] {
        for (std::uint32_t p = 0; p < pages; ++p)
            if (!qm::render::thumb_cache_entry_valid(cache, sig, p, 200))
                return false;
        return true;
    };
    for (int i = 0; i < 1200 && !all_on_disk(); ++i)  // a hang guard of two minutes
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(all_on_disk());

    // Every picture has come, but only those near the strip stay in memory.
    const auto first = h.send(state);
    ASSERT_TRUE(first);
    EXPECT_GT(first->record.value("pictures", 0), 10) << first->text;
    EXPECT_LT(first->record.value("pictures", 0), 200) << first->text;
    const int blue_before = blue_strip_pixels(*first);
    EXPECT_GT(blue_before, 5000);

    // Waits, within a hang guard, for the strip to show at least `blue` blue pixels.
    const auto until_blue = [&](int blue) {
        std::optional<qm::fixtures::DriverReply> r = h.send(state);
        for (int i = 0; i < 300 && r && blue_strip_pixels(*r) < blue; ++i)
            r = h.send(state);
        return r;
    };

    // Far down the strip (1,000 notches of 60 px pass some 400 cards): the
    // pictures there are read back, those at the start let go.
    // (Cards cut at other places by the strip's edges: a little less blue.)
    ASSERT_TRUE(h.send(R"({"act":"wheel","x":300,"y":95,"idx":1000})"));
    const auto far = until_blue(blue_before * 4 / 5);
    ASSERT_TRUE(far);
    EXPECT_GE(blue_strip_pixels(*far), blue_before * 4 / 5);
    EXPECT_LT(far->record.value("pictures", 0), 200) << far->text;
    const std::string before_back = h.stderr_text();

    // And back: the first cards show their pictures again, read from the disk
    // cache; no page of the first screen is drawn again.
    ASSERT_TRUE(h.send(R"({"act":"wheel","x":300,"y":95,"op":"up","idx":1000})"));
    const auto back = until_blue(blue_before);
    ASSERT_TRUE(back);
    EXPECT_GE(blue_strip_pixels(*back), blue_before);
    EXPECT_LT(back->record.value("pictures", 0), 200) << back->text;
    const std::string after = h.stderr_text();
    for (int p = 3; p < 10; ++p) {
        const std::string drawn = "[render] page " + std::to_string(p) + " @ 200px";
        EXPECT_EQ(qm::fixtures::count_of(after, drawn), qm::fixtures::count_of(before_back, drawn)) << p;
    }
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

} // namespace
