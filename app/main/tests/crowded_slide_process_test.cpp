// A slide at its bounds (20,000 marks and 20,000 placed pages) in the built
// program: it opens within a fraction of a gigabyte with its marks drawn,
// and an end asked from outside while it opens ends the program as closing
// does. Each of its marks and pages took a whole item tree of its own, a few
// hundred kilobytes, and such a slide took many gigabytes and minutes,
// deaf to SIGTERM meanwhile.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>

#include "qm/core/archive.hpp"
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <csignal>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using nlohmann::json;

namespace {

// The peak resident memory of a running process, MiB (0 when unreadable).
double peak_mib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

class CrowdedSlide : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1)));
        qm::core::Project p = qm::core::new_project();
        for (std::size_t i = 0; i < qm::core::max_slide_pages; ++i)
            qm::core::add_placed_page(p, 0, 0, static_cast<float>(i % 80), static_cast<float>((i * 7) % 80), 12,
                                      0.707f);
        for (std::size_t i = 0; i < qm::core::max_slide_marks; ++i) {
            qm::core::Mark m;
            m.kind = qm::core::ToolKind::Rect;
            m.color = {1, 0, 0};
            m.width = 3;
            const auto x = static_cast<float>((i * 7) % 90), y = static_cast<float>((i * 13) % 85);
            m.pts = {{x, y}, {x + 8, y + 6}};
            qm::core::add_mark(p, 0, std::move(m));
        }
        const auto text = qm::core::write_project_json(
            qm::core::build_project_record(p, 1920, 1080, "slide", false, {0.707f}, "doc.pdf"));
        ASSERT_TRUE(text.has_value());
        ASSERT_TRUE(qm::core::save_project_file(project, *text, pdf, {}).has_value());
    }

    qm::fixtures::TempDir dir{"crowded"};
    fs::path pdf = dir.path() / "doc.pdf";
    fs::path project = dir.path() / "full.pdfqm";
};

TEST_F(CrowdedSlide, OpensWithinAFractionOfAGigabyteWithItsMarksDrawn)
{
    DriverHarness h(QM_QUILLMERE_EXE, {project.string()});
    ASSERT_TRUE(h.started());
    const auto shown = h.send_until(
        R"({"act":"state"})",
        [](const json& r) {
            return r.contains("project") && r["project"]["slides"].size() == 1 &&
                   r["project"]["slides"][0]["marks"].size() == qm::core::max_slide_marks &&
                   r["project"]["slides"][0]["items"].size() == qm::core::max_slide_pages;
        },
        std::chrono::seconds(180));
    ASSERT_TRUE(shown) << h.stderr_text().substr(0, 4000);
    EXPECT_NE(h.stderr_text().find("[M5] "), std::string::npos);
    // Both transition layers hold the slide (the one before it is itself).
    const double peak = peak_mib(h.pid());
    EXPECT_GT(peak, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow memory and quarantine about double a process's.
    constexpr double bound_mib = 3 * 1024;
#else
    constexpr double bound_mib = 1024;
#endif
    EXPECT_LT(peak, bound_mib) << "MiB at the peak";
    // The red rectangles are on the window's picture, once its tiles are painted
    // (a frame or a few after the slide's rows are in, on a loaded machine more).
    const auto red_in = [](const std::string& frame) {
        std::size_t red = 0;
        for (std::size_t i = 0; i + 3 < frame.size(); i += 4) {
            const auto r = static_cast<unsigned char>(frame[i]), g = static_cast<unsigned char>(frame[i + 1]),
                       b = static_cast<unsigned char>(frame[i + 2]);
            red += r > 170 && g < 110 && b < 110;
        }
        return red;
    };
    std::size_t red = red_in(shown->frame);
    for (int tries = 0; red <= 1000 && tries < 120; ++tries) {
        const auto again = h.send(R"({"act":"state"})");
        if (again)
            red = red_in(again->frame);
    }
    EXPECT_GT(red, 1000u);
    EXPECT_EQ(h.close(std::chrono::seconds(120)).code, 0) << h.stderr_text().substr(0, 4000);
}

TEST_F(CrowdedSlide, AnEndAskedWhileItOpensEndsTheProgramAsClosingDoes)
{
    DriverHarness h(QM_QUILLMERE_EXE, {project.string()});
    ASSERT_TRUE(h.started());
    // The window is up and the project's open is on its way.
    ASSERT_TRUE(h.wait_for_stderr("starting empty", std::chrono::seconds(60))) << h.stderr_text();
    ASSERT_EQ(::kill(h.pid(), SIGTERM), 0);
    const auto end = h.wait_exit(std::chrono::seconds(120));
    EXPECT_EQ(end.signal, 0) << h.stderr_text().substr(0, 4000);
    EXPECT_EQ(end.code, 0) << h.stderr_text().substr(0, 4000);
    EXPECT_NE(h.stderr_text().find("[app] ending on signal 15"), std::string::npos) << h.stderr_text();
    // As at every end, the project's extracted PDF is gone with it.
    std::size_t extracted = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(h.root() / "tmp", ec))
        extracted += e.path().extension() == ".pdf";
    EXPECT_EQ(extracted, 0u);
}

} // namespace
