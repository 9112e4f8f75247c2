// The page buffer in the built program, driven through its command folder:
// its folder and lock while it runs, placed pages from tiles, a killed worker,
// the buffer switched off and a worker program that cannot start.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/core/archive.hpp>
#include <qm/core/project_json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using nlohmann::json;
using qm::fixtures::DriverReply;

namespace {

// Asks for the current state without changing it. The reply carries a record and a frame, so the
// tests also poll with it until something has appeared on screen.
constexpr const char* k_state = R"({"act":"state"})";

// The result points into the reply and is valid as long as the reply is. The record must hold a
// project with at least one slide.
const json& items(const json& r) { return r["project"]["slides"][0]["items"]; }

// A record without "busy" counts as busy, so an incomplete reply never passes. stage[2] is the
// slide's width on screen; above 100 the window has been laid out.
bool ready(const json& r, int pages)
{
    return r.value("pages", 0) == pages && !r.value("busy", true) && r["stage"][2].get<double>() > 100;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part)
{
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

fs::path buffer_root(DriverHarness& h) { return h.root() / "cache" / "quillmere" / "Quillmere_buf"; }

std::vector<fs::path> instance_dirs(DriverHarness& h)
{
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code a missing root gives an empty list and no exception. The prefix is a
    // loose test that any name starting with "s" passes, so the caller checks the full form of the
    // name.
    for (fs::directory_iterator it(buffer_root(h), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("s"))
            out.push_back(it->path());
    return out;
}

// A stand-in for the worker program: every start waits for `release` before
// it becomes the real worker; each leaves its pid in `dir`, the first also as "held".
fs::path write_gate(const fs::path& dir)
{
    const fs::path real = fs::path(QM_QUILLMERE_EXE).parent_path() / "qm-buf-worker";
    const fs::path gate = dir / "gate";
    std::ofstream out(gate);
    // mkdir succeeds for one process only, so just one start is marked as held, even if two come
    // together. exec keeps the process id, so the pid in the file name stays that of the real
    // worker afterwards.
    out << "#!/bin/sh\n"
        << "D='" << dir.string() << "'\n"
        << "touch \"$D/started.$$\"\n"
        << "if mkdir \"$D/first\" 2>/dev/null; then touch \"$D/held.$$\"; fi\n"
        << "while [ ! -f \"$D/release\" ]; do sleep 0.05; done\n"
        << "exec '" << real.string() << "' \"$@\"\n";
    // The script must be written out and closed before it is started: Linux refuses to execute a
    // file that is still open for writing.
    out.close();
    ::chmod(gate.c_str(), 0755);
    return gate;
}

std::vector<int> pids_named(const fs::path& dir, const std::string& prefix)
{
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        // What follows the prefix must be a number, because stoi throws otherwise. Other files in
        // the folder, such as the gate itself, are skipped.
        const auto name = e.path().filename().string();
        if (name.starts_with(prefix))
            out.push_back(std::stoi(name.substr(prefix.size())));
    }
    return out;
}
std::vector<int> started_pids(const fs::path& dir) { return pids_named(dir, "started."); }

// A project whose one slide is filled by the middle 40 % of a finely hatched
// page: the page is asked for at more than twice the slide's width.
fs::path cropped_project(const fs::path& dir)
{
    // Fine hatching: lines 1.5 pt apart merge into grey at the preview's scale
    // and stand apart at the large level's.
    const fs::path pdf = dir / "text.pdf";
    std::string content = "0.3 w ";
    // 640 lines at 1.5 pt reach from 0 to 958.5 and so cover the 960 pt width of the page. The
    // single S after the loop strokes them all.
    for (int i = 0; i < 640; ++i)
        content += std::to_string(i * 1.5) + " 0 m " + std::to_string(i * 1.5) + " 540 l ";
    content += "S";
    std::vector<qm::fixtures::PageSpec> specs(1);
    specs[0].size = qm::fixtures::PageSize{960, 540};
    specs[0].content = content;
    EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::build_pdf(specs)));
    qm::core::ProjectIo io;
    io.source_name = "text.pdf";
    io.page_aspects = {960.0f / 540.0f};
    qm::core::PlacedPage page;
    page.id = 1;
    page.w = 100;
    page.aspect = 960.0f / 540.0f;
    // Cutting 0.3 from each side leaves 0.4 of the page. With w = 100 this part fills the slide's
    // width, so the whole page is needed at 1 / 0.4 = 2.5 times that width.
    page.crop = {0.3f, 0.3f, 0.3f, 0.3f};
    io.slides.push_back({{page}, {}});
    // The next free id must lie past the page's id of 1, or an item added later could get the same
    // one.
    io.next_id = 2;
    const auto text = qm::core::write_project_json(io);
    EXPECT_TRUE(text.has_value());
    const fs::path project = dir / "zoomed.pdfqm";
    EXPECT_TRUE(qm::core::save_project_file(project, *text, pdf, {}).has_value());
    return project;
}

// The sum of absolute differences between neighbouring pixels (grey) over the
// middle of the slide on screen.
double edge_energy(const std::string& frame, const json& record)
{
    const int width = int(record["width"].get<double>());
    const double l = record["stage"][0].get<double>(), t = record["stage"][1].get<double>();
    const double w = record["stage"][2].get<double>(), h = record["stage"][3].get<double>();
    const auto grey = [&](int x, int y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        // Samples past the end of the frame count as black, so the neighbours at x + 1 and y + 1
        // can be asked for without a check by the caller.
        if (i + 3 >= frame.size())
            return 0.0;
        // char may be signed, and then bytes above 127 would turn negative and spoil the grey
        // value. Hence the cast.
        const auto* p = reinterpret_cast<const unsigned char*>(frame.data()) + i;
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double e = 0;
    // The outer tenth on each side is left out, so the slide's own border adds nothing. A plain
    // area gives exactly 0. The sum grows with the area, so only frames with the same stage size
    // can be compared.
    for (int y = int(t + h * 0.1); y < int(t + h * 0.9); ++y)
        for (int x = int(l + w * 0.1); x < int(l + w * 0.9); ++x)
            e += std::abs(grey(x + 1, y) - grey(x, y)) + std::abs(grey(x, y + 1) - grey(x, y));
    return e;
}

} // namespace

// The gate separates the two stages: while it is closed only the quick preview can be on screen,
// and after it opens the large level must make the picture measurably sharper.
TEST(BufferProcess, AZoomedPageSharpensOnceItsLargeLevelIsBuilt)
{
    qm::fixtures::TempDir dir{"buf-zoom"};
    const fs::path project = cropped_project(dir.path());
    fs::create_directories(dir.path() / "gate");
    DriverHarness h(QM_QUILLMERE_EXE, {"--width", "1456", "--height", "859", project.string()},
                    {{"QM_BUF_EXE", write_gate(dir.path() / "gate").string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 1) && items(r).size() == 1; }))
        << h.stderr_text();
    // Frame A: the quick preview, while the worker waits at its gate.
    std::optional<DriverReply> frame_a;
    for (int i = 0; i < 200 && !frame_a; ++i) {
        auto r = h.send(k_state);
        ASSERT_TRUE(r);
        // An empty slide is flat and gives 0, so any value above that means the page has been
        // drawn.
        if (edge_energy(r->frame, r->record) > 0)
            frame_a = r;
    }
    ASSERT_TRUE(frame_a) << h.stderr_text();
    // The quick preview may come before the worker has reached its gate on a
    // busy machine: wait for the worker, not for a time.
    for (int i = 0; i < 400 && pids_named(dir.path() / "gate", "held.").empty(); ++i)
        ASSERT_TRUE(h.send(k_state));
    ASSERT_EQ(pids_named(dir.path() / "gate", "held.").size(), 1u) << h.stderr_text();
    // Frame A is a fair starting point only if level 1 has not been served yet.
    ASSERT_FALSE(h.stderr_text().find("[buf] trang 0 bậc 1") != std::string::npos);
    const double energy_a = edge_energy(frame_a->frame, frame_a->record);
    // Opening the file for writing already creates it, and the gate's loop looks for nothing more.
    // The stream is closed at the end of this statement.
    std::ofstream(dir.path() / "gate" / "release").put('1');
    ASSERT_TRUE(h.wait_for_stderr("[buf] trang 0 bậc 1 -> ", std::chrono::seconds(90))) << h.stderr_text();
    // Frame B: the page drawn from level 1.
    std::optional<DriverReply> frame_b;
    double energy_b = 0;
    // The log line can come before the picture is on screen, so frames are taken until one is
    // sharp enough.
    for (int i = 0; i < 200 && !frame_b; ++i) {
        auto r = h.send(k_state);
        ASSERT_TRUE(r);
        energy_b = edge_energy(r->frame, r->record);
        // Separate lines give far more contrast between neighbours than merged grey. The factor of
        // 1.3 asks for a clear gain and not just any change.
        if (energy_b >= 1.3 * energy_a)
            frame_b = r;
    }
    ASSERT_TRUE(frame_b) << "A " << energy_a << ", B " << energy_b << "\n" << h.stderr_text();
    EXPECT_NE(frame_a->frame, frame_b->frame);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(BufferProcess, TheFolderIsLockedWhileRunningAndGoneAfter)
{
    qm::fixtures::TempDir dir{"buf-folder"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2)));
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":1})", [](const json& r) { return items(r).size() == 1; }));
    // Once page 1 has been served from level 0, the folder, its lock and the tile file must all
    // exist, so the checks below need no waiting.
    ASSERT_TRUE(h.wait_for_stderr("[buf] trang 1 bậc 0 -> ", std::chrono::seconds(60))) << h.stderr_text();
    const auto dirs = instance_dirs(h);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_TRUE(std::regex_match(dirs[0].filename().string(), std::regex("s[0-9]+-[0-9]+")));
    // flock does not need write access, so opening the lock file for reading is enough to test it.
    const int fd = ::open((dirs[0] / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as `flock -n` would find it
    ::close(fd);
    bool tiles = false;
    for (const auto& d : fs::directory_iterator(dirs[0]))
        if (d.path().filename().string().starts_with("d") && fs::exists(d.path() / "p00001_0.tw"))
            tiles = true;
    EXPECT_TRUE(tiles);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    // A normal exit removes the instance folder itself and does not leave it to the sweep of the
    // next start.
    EXPECT_FALSE(fs::exists(dirs[0]));
}

TEST(BufferProcess, AKilledWorkerIsReplacedAndEveryPageStillArrives)
{
    qm::fixtures::TempDir dir{"buf-kill"};
    const fs::path pdf = dir.path() / "colours.pdf";
    // The colours lie far apart, so a single pixel is enough to tell which page is on top.
    const std::vector<qm::fixtures::Rgb> colours{{230, 20, 20},  {20, 200, 20},  {20, 20, 230},  {220, 220, 20},
                                                  {20, 210, 210}, {210, 20, 210}, {120, 60, 10},  {250, 140, 0}};
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::flat_colour_pages(colours)));
    fs::create_directories(dir.path() / "gate");
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()}, {{"QM_BUF_EXE", write_gate(dir.path() / "gate").string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 8); })) << h.stderr_text();
    for (int p = 0; p < 8; ++p)
        ASSERT_TRUE(h.send(json{{"act", "place"}, {"idx", p}}.dump()));
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return items(r).size() == 8; }));
    // The first worker waits at its gate; end it as a crash would.
    std::vector<int> held;
    for (int i = 0; i < 600 && held.empty(); ++i) {
        held = pids_named(dir.path() / "gate", "held.");
        if (held.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(held.size(), 1u);
    // The starts are counted before the kill, so that any later increase stands for a replacement.
    const auto before = started_pids(dir.path() / "gate");
    ::kill(held[0], SIGKILL);
    ASSERT_TRUE(h.wait_for_stderr("tiến trình dựng đệm ảnh dừng bất ngờ")) << h.stderr_text();
    // The other worker is still busy, so a new one takes the dead one's place.
    for (int i = 0; i < 600 && started_pids(dir.path() / "gate").size() <= before.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The gate opens only now, after the wait for a replacement. Opened earlier, the surviving
    // worker could have built all the pages alone, and a new one might not have been needed.
    std::ofstream(dir.path() / "gate" / "release").put('1');
    // The other pages come from a new worker's tiles.
    ASSERT_TRUE(h.wait_for_stderr("[buf] trang 7 bậc 0 -> ", std::chrono::seconds(90))) << h.stderr_text();
    const auto now = started_pids(dir.path() / "gate");
    EXPECT_GT(now.size(), before.size());  // a new worker took the dead one's place
    // Two workers serve the pages in no fixed order: page 7 may come before another page's tiles.
    std::string err;
    // Seven of the eight pages are expected from tiles: the page the killed worker was to build
    // may be drawn directly instead.
    int from_tiles = 0;
    for (int i = 0; i < 1500 && from_tiles < 7; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        err = h.stderr_text();
        // The log is read from its beginning in each round, so the count starts at zero again;
        // otherwise the same pages would be added up repeatedly.
        from_tiles = 0;
        for (int p = 0; p < 8; ++p)
            from_tiles += has(err, "[buf] trang " + std::to_string(p) + " bậc 0 -> ");
    }
    EXPECT_GE(from_tiles, 7) << err;
    // The top page shows its colour.
    const auto r = h.send(k_state);
    ASSERT_TRUE(r);
    const int width = int(r->record["width"].get<double>());
    const json& top = items(r->record)[7];
    const double sx = r->record["stage"][0].get<double>(), sy = r->record["stage"][1].get<double>();
    const double sw = r->record["stage"][2].get<double>();
    // Item positions are percentages of the stage. With x = 10 and w = 30 the centre lies at 25 %
    // of the stage's width.
    const double x = sx + (top["x"].get<double>() + top["w"].get<double>() / 2) / 100 * sw;
    // 20 pixels below the page's top edge, so the sample falls inside the page and not on its
    // border.
    const double y = sy + top["y"].get<double>() / 100 * r->record["stage"][3].get<double>() + 20;
    bool orange = false;
    for (int i = 0; i < 100 && !orange; ++i) {
        const auto f = h.send(k_state);
        ASSERT_TRUE(f);
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        ASSERT_LT(at + 3, f->frame.size());
        const auto px = reinterpret_cast<const unsigned char*>(f->frame.data()) + at;
        // Page 7 is (250, 140, 0). The tolerance allows for small losses in tile encoding and
        // scaling, yet none of the other seven colours comes within it.
        orange = std::abs(px[0] - 250) < 12 && std::abs(px[1] - 140) < 12 && px[2] < 15;
    }
    EXPECT_TRUE(orange);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(BufferProcess, SwitchedOffThereIsNoFolderAndNoWorker)
{
    qm::fixtures::TempDir dir{"buf-off"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2)));
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()}, {{"QM_BUF", "0"}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) { return items(r).size() == 1; }));
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return items(r).size() == 1; }));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    EXPECT_FALSE(fs::exists(buffer_root(h)));
    // Checked after the program has ended, so that lines written while closing count as well.
    EXPECT_FALSE(has(h.stderr_text(), "[buf]")) << h.stderr_text();
}

TEST(BufferProcess, AMissingWorkerProgramFallsBackToDirectRendering)
{
    qm::fixtures::TempDir dir{"buf-missing"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(4)));
    // The status text below is compared in English, so the language is fixed. The log lines stay
    // Vietnamese whatever the language.
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()},
                    {{"QM_BUF_EXE", (dir.path() / "no-such-worker").string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 4); })) << h.stderr_text();
    // Four pages are one more than the three start attempts, so the last part of the test can show
    // that the attempts stop.
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(h.send(json{{"act", "place"}, {"idx", p}}.dump()));
    const auto shown = h.send_until(k_state, [](const json& r) {
        return r.value("status", std::string()) == "Page image cache unavailable — rendering directly, may be slower";
    });
    ASSERT_TRUE(shown) << h.stderr_text();
    // Exactly three attempts for four pages: after the third failure the program no longer tries
    // to start a worker and reports the fallback in its status.
    EXPECT_EQ(count(h.stderr_text(), "[buf] spawn con lỗi: "), 3) << h.stderr_text();
    EXPECT_TRUE(has(h.stderr_text(), "[buf] không chạy được tiến trình dựng đệm")) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
