// A slide export reads its placed pages from the buffer's large level and
// looks like the export drawn by the engine alone.
#include "../../../export/tests/export_fixtures.hpp"
#include "manager_harness.hpp"

#include "qm/export/compositor.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

TEST(PageBufferExport, SlidesFromTheLargeLevelMatchTheEngineDrawing) {
    ManagerHarness h(Env{{"QM_BUF_EXE", (bin_dir() / "qm-buf-worker").string()}});
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back("Placed pages come from the tiles of level one, line " + std::to_string(i));
    ASSERT_TRUE(fixtures::write_pdf(h.pdf, fixtures::text_page(lines, fixtures::a4)));
    h.start();
    h.set_document();
    // Wider than level 0: level 1 is built.
    h.page(0, 3000, 5000, render::viewer_page_key(0));
    ASSERT_TRUE(h.wait_line("[buf] trang 0 bậc 1 -> "));

    core::Slide slide;
    slide.items = {exporter::testing_support::placed(0, 10, 5, 30, 595.0f / 842.0f)};
    const std::vector<core::Slide> slides{slide};
    const auto before = buffered_region_reads();
    auto with_buffer = exporter::compose_slide_by_index(h.pdf, slides, 0, 1920, 1080,
                                                        exporter::testing_support::fonts(), read_buffered_page_region);
    ASSERT_TRUE(with_buffer) << with_buffer.error();
    EXPECT_EQ(buffered_region_reads(), before + 1);
    auto direct = exporter::compose_slide_by_index(h.pdf, slides, 0, 1920, 1080, exporter::testing_support::fonts());
    ASSERT_TRUE(direct) << direct.error();
    ASSERT_EQ(with_buffer->pixels.size(), direct->pixels.size());
    std::uint64_t sum = 0, n = 0;
    for (std::size_t i = 0; i < direct->pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n) sum += std::abs(int(with_buffer->pixels[i + c]) - int(direct->pixels[i + c]));
    EXPECT_LE(double(sum) / double(n), 2.0);
    // The page's own area differs little too, not just the white around it.
    std::uint64_t ink = 0;
    for (std::size_t i = 0; i < direct->pixels.size(); i += 4) ink += direct->pixels[i] < 128;
    EXPECT_GT(ink, 1000u);
}
