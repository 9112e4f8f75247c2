// The page buffer in the built program, driven through its command folder:
// its folder and lock while it runs, placed pages from tiles, a killed worker,
// the buffer switched off and a worker program that cannot start.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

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

namespace {

constexpr const char* k_state = R"({"act":"state"})";

const json& items(const json& r) { return r["project"]["slides"][0]["items"]; }

bool ready(const json& r, int pages)
{
    return r.value("pages", 0) == pages && !r.value("busy", true) && r["stage"][2].get<double>() > 100;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part)
{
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
    for (fs::directory_iterator it(buffer_root(h), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("s"))
            out.push_back(it->path());
    return out;
}

// A stand-in for the worker program: the first start waits for `release`
// before it becomes the real worker; each start leaves its pid in `dir`.
fs::path write_gate(const fs::path& dir)
{
    const fs::path real = fs::path(QM_QUILLMERE_EXE).parent_path() / "qm-buf-worker";
    const fs::path gate = dir / "gate";
    std::ofstream out(gate);
    out << "#!/bin/sh\n"
        << "D='" << dir.string() << "'\n"
        << "n=$(ls \"$D\"/started.* 2>/dev/null | wc -l)\n"
        << "touch \"$D/started.$$\"\n"
        << "if [ \"$n\" = 0 ]; then while [ ! -f \"$D/release\" ]; do sleep 0.05; done; fi\n"
        << "exec '" << real.string() << "' \"$@\"\n";
    out.close();
    ::chmod(gate.c_str(), 0755);
    return gate;
}

std::vector<int> started_pids(const fs::path& dir)
{
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (name.starts_with("started."))
            out.push_back(std::stoi(name.substr(8)));
    }
    return out;
}

} // namespace

TEST(BufferProcess, TheFolderIsLockedWhileRunningAndGoneAfter)
{
    qm::fixtures::TempDir dir{"buf-folder"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2)));
    DriverHarness h(QM_QUILLMERE_EXE, {pdf.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":1})", [](const json& r) { return items(r).size() == 1; }));
    ASSERT_TRUE(h.wait_for_stderr("[buf] trang 1 bậc 0 -> ", std::chrono::seconds(60))) << h.stderr_text();
    const auto dirs = instance_dirs(h);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_TRUE(std::regex_match(dirs[0].filename().string(), std::regex("s[0-9]+-[0-9]+")));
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
    EXPECT_FALSE(fs::exists(dirs[0]));
}

TEST(BufferProcess, AKilledWorkerIsReplacedAndEveryPageStillArrives)
{
    qm::fixtures::TempDir dir{"buf-kill"};
    const fs::path pdf = dir.path() / "colours.pdf";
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
    std::vector<int> pids;
    for (int i = 0; i < 600 && pids.empty(); ++i) {
        pids = started_pids(dir.path() / "gate");
        if (pids.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(pids.size(), 1u);
    ::kill(pids[0], SIGKILL);
    ASSERT_TRUE(h.wait_for_stderr("tiến trình dựng đệm ảnh dừng bất ngờ")) << h.stderr_text();
    std::ofstream(dir.path() / "gate" / "release").put('1');
    // The other pages come from a new worker's tiles.
    ASSERT_TRUE(h.wait_for_stderr("[buf] trang 7 bậc 0 -> ", std::chrono::seconds(90))) << h.stderr_text();
    const auto now = started_pids(dir.path() / "gate");
    ASSERT_GE(now.size(), 2u);
    EXPECT_TRUE(std::set<int>(now.begin(), now.end()).size() == now.size());
    const std::string err = h.stderr_text();
    int from_tiles = 0;
    for (int p = 0; p < 8; ++p)
        from_tiles += has(err, "[buf] trang " + std::to_string(p) + " bậc 0 -> ");
    EXPECT_GE(from_tiles, 7) << err;
    // The top page shows its colour.
    const auto r = h.send(k_state);
    ASSERT_TRUE(r);
    const int width = int(r->record["width"].get<double>());
    const json& top = items(r->record)[7];
    const double sx = r->record["stage"][0].get<double>(), sy = r->record["stage"][1].get<double>();
    const double sw = r->record["stage"][2].get<double>();
    const double x = sx + (top["x"].get<double>() + top["w"].get<double>() / 2) / 100 * sw;
    const double y = sy + top["y"].get<double>() / 100 * r->record["stage"][3].get<double>() + 20;
    bool orange = false;
    for (int i = 0; i < 100 && !orange; ++i) {
        const auto f = h.send(k_state);
        ASSERT_TRUE(f);
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        ASSERT_LT(at + 3, f->frame.size());
        const auto px = reinterpret_cast<const unsigned char*>(f->frame.data()) + at;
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
    EXPECT_FALSE(has(h.stderr_text(), "[buf]")) << h.stderr_text();
}

TEST(BufferProcess, AMissingWorkerProgramFallsBackToDirectRendering)
{
    qm::fixtures::TempDir dir{"buf-missing"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(4)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()},
                    {{"QM_BUF_EXE", (dir.path() / "no-such-worker").string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 4); })) << h.stderr_text();
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(h.send(json{{"act", "place"}, {"idx", p}}.dump()));
    const auto shown = h.send_until(k_state, [](const json& r) {
        return r.value("status", std::string()) == "Page image cache unavailable — rendering directly, may be slower";
    });
    ASSERT_TRUE(shown) << h.stderr_text();
    EXPECT_EQ(count(h.stderr_text(), "[buf] spawn con lỗi: "), 3) << h.stderr_text();
    EXPECT_TRUE(has(h.stderr_text(), "[buf] không chạy được tiến trình dựng đệm")) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
