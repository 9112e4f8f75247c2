/*
 * Checks that the thumbnail made from a deck's first slide survives saving and loading a project
 * file byte for byte and decodes to the same pixels that the compositor gives directly.
 */
#include "qm/export/thumbnail.hpp"

#include "export_fixtures.hpp"
#include "qm/core/archive.hpp"
#include "qm/export/compositor.hpp"
#include "qm/export/encode.hpp"

#include <gtest/gtest.h>
#include <png.h>

using namespace qm::exporter;
using namespace qm::exporter::testing_support;

TEST(ProjectThumbnail, SavedProjectCarriesSlideZeroComposedAt320x180) {
    qm::fixtures::TempDir dir;
    const auto source = write_source(dir, colour_pages_pdf());
    std::vector<qm::core::Slide> slides(2);
    // The two slides show different pages, so a thumbnail taken from the wrong slide would fail
    // the pixel checks.
    slides[0].items = {placed(1, 0, 0, 50, 2)};
    slides[1].items = {placed(0, 0, 0, 100, 2)};
    auto thumb = project_thumbnail_png(source.string(), slides);
    ASSERT_TRUE(thumb.has_value()) << thumb.error();
    const auto file = dir.path() / "deck.pdfqm";
    ASSERT_TRUE(qm::core::save_project_file(file, "{}", source, *thumb).has_value());
    auto loaded = qm::core::load_project_file(file, dir.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->thumbnail, *thumb);

    const auto image = read_png(loaded->thumbnail, PNG_FORMAT_RGBA);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 320u);
    EXPECT_EQ(image->height, 180u);
    auto composed = compose_slide_by_index(source.string(), slides, 0, 320, 180, fonts());
    ASSERT_TRUE(composed.has_value());
    // PNG is lossless, so exact equality can be asked for.
    EXPECT_EQ(image->px, composed->pixels);
    // Pixel (10, 10) starts at byte (10 × 320 + 10) × 4 = 12840; + 2 is its blue channel.
    EXPECT_EQ(image->px[(size_t(10) * 320 + 10) * 4 + 2], 255);  // slide 0's blue page
}
