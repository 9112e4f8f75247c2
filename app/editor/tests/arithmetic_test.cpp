// The editor's arithmetic against the worked cases of its rules.
#include "qm/editor/arithmetic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qm::editor;
using std::chrono::milliseconds;

constexpr OutputSize hd{1920, 1080};
constexpr float slide_aspect = 1920.0f / 1080.0f;

TEST(Placement, EmptySlideCentresThePage)
{
    struct Case {
        float aspect, w, x, y;
    };
    const Case cases[] = {
        {0.707f, 35.79f, 32.105f, 5.0f},   // 90 % of the slide high
        {1.414f, 71.584f, 14.208f, 5.0f},  // 90 % high is still narrower than 85 % wide
        {3.0f, 85.0f, 7.5f, 24.815f},      // 85 % wide
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        const auto p = place_page(false, {}, c.aspect, hd);
        EXPECT_NEAR(p.w, c.w, 0.01);
        EXPECT_NEAR(p.x, c.x, 0.01);
        EXPECT_NEAR(p.y, c.y, 0.01);
        EXPECT_FALSE(p.grid.has_value());
    }
}

TEST(Placement, FirstFreeSpotRightOfAFullHeightPage)
{
    // x 0, y 0, w 50 spanning the full slide height.
    const PageFrame existing[] = {{0, 0, 50, 50.0f * 1920 / 1080 / 100}};
    const auto p = place_page(true, existing, 0.707f, hd);
    EXPECT_FLOAT_EQ(p.x, 52.0f);
    EXPECT_FLOAT_EQ(p.y, 6.0f);
    EXPECT_NEAR(p.w, 35.79f, 0.01);
    EXPECT_FALSE(p.grid.has_value());
}

TEST(Placement, NoRoomLaysOutAGridWithTheNewPageLast)
{
    const float full = 100.0f * 1920 / 1080 / 100;  // a frame filling the slide
    const PageFrame existing[] = {{0, 0, 100, full}, {0, 0, 100, full}};
    const auto p = place_page(true, existing, 1.414f, hd);
    ASSERT_TRUE(p.grid.has_value());
    ASSERT_EQ(p.grid->size(), 2u);
    // Two columns, two rows: cells 45.25 wide and 44.25 high.
    const float cw = 45.25f, ch = 44.25f;
    // The existing slide-shaped pages are as high as a cell, centred across it.
    EXPECT_NEAR((*p.grid)[0].w, ch, 1e-4);
    EXPECT_NEAR((*p.grid)[0].x, 4.5f, 1e-4);
    EXPECT_NEAR((*p.grid)[0].y, 6.0f, 1e-4);
    EXPECT_NEAR((*p.grid)[1].x, 4.5f + cw + 1.5f, 1e-4);
    // The new page: first cell of the second row, as high as the cell, centred across.
    const float w = ch * 1.414f * 1080 / 1920;
    EXPECT_NEAR(p.w, w, 1e-3);
    EXPECT_NEAR(p.x, (cw - w) / 2 + 4, 1e-3);
    EXPECT_NEAR(p.y, ch + 1.5f + 6, 1e-3);
}

TEST(Placement, AVeryFullSlideGivesGridCellsNarrowerThanTheMinimumWidth)
{
    const float full = 100.0f * 1920 / 1080 / 100;
    const std::vector<PageFrame> existing(160, PageFrame{0, 0, 100, full});
    const auto p = place_page(true, existing, full, hd);
    ASSERT_TRUE(p.grid.has_value());
    EXPECT_LT(p.w, 6.0f);
    EXPECT_LT(p.grid->front().w, 6.0f);
}

FrameState uncropped(float x, float y, float w, float aspect) { return FrameState{{}, x, y, w, aspect}; }

TEST(CropDrag, EveryHandleMovesItsSides)
{
    // A page 40 wide at (10, 10), P = 1.414, uncropped; its frame is 40 / 1.414 × 16/9 high.
    const FrameState start = uncropped(10, 10, 40, 1.414f);
    const float h = 40.0f / 1.414f * slide_aspect;
    const float dx = 4, dy = h / 10;  // a tenth of the page each way
    struct Case {
        int code;
        float dx, dy;
        float l, r, t, b, w, x, y;
    };
    const Case cases[] = {
        {0, dx, 0, 0.1f, 0, 0, 0, 36, 14, 10},
        {1, -dx, 0, 0, 0.1f, 0, 0, 36, 10, 10},
        {2, 0, dy, 0, 0, 0.1f, 0, 40, 10, 10 + h / 10},
        {3, 0, -dy, 0, 0, 0, 0.1f, 40, 10, 10},
        {4, dx, dy, 0.1f, 0, 0.1f, 0, 36, 14, 10 + h / 10},
        {5, -dx, dy, 0, 0.1f, 0.1f, 0, 36, 10, 10 + h / 10},
        {6, dx, -dy, 0.1f, 0, 0, 0.1f, 36, 14, 10},
        {7, -dx, -dy, 0, 0.1f, 0, 0.1f, 36, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto f = crop_drag(start, 1.414f, slide_aspect, c.code, c.dx, c.dy);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(f->crop.left, c.l, 1e-5);
        EXPECT_NEAR(f->crop.right, c.r, 1e-5);
        EXPECT_NEAR(f->crop.top, c.t, 1e-5);
        EXPECT_NEAR(f->crop.bottom, c.b, 1e-5);
        EXPECT_NEAR(f->w, c.w, 1e-4);
        EXPECT_NEAR(f->x, c.x, 1e-4);
        EXPECT_NEAR(f->y, c.y, 1e-4);
        const float vw = 1 - c.l - c.r, vh = 1 - c.t - c.b;
        EXPECT_NEAR(f->aspect, 1.414f * vw / vh, 1e-5);
    }
    EXPECT_FALSE(crop_drag(start, 1.414f, slide_aspect, 8, dx, dy).has_value());
    EXPECT_FALSE(crop_drag(start, 1.414f, slide_aspect, 0, std::nanf(""), 0).has_value());
    EXPECT_FALSE(crop_drag(start, 1.414f, slide_aspect, 0, std::numeric_limits<float>::infinity(), 0).has_value());
}

TEST(CropDrag, LeftEdgeKeepsTheRightEdgeWhere_ItWas)
{
    const FrameState start = uncropped(10, 10, 40, 1.414f);
    const auto f = crop_drag(start, 1.414f, slide_aspect, 0, 6, 0);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->crop.left, 6.0f / 40, 1e-6);
    EXPECT_NEAR(f->x + f->w, 50.0f, 1e-4);
}

TEST(CropDrag, AMovingLeftOrTopEdgeStopsWhereThePageMustStayAndTheOppositeEdgesStay)
{
    struct Case {
        const char* name;
        float x, y, w, l, t;  // the start: P = 1.414, cropped l at the left and t at the top
        int code;
        float dx, dy;
        float want_l, want_t, want_x, want_y;
    };
    const float h40 = 40.0f / 1.414f * slide_aspect;  // an uncropped page 40 wide, slide-height percent
    const Case cases[] = {
        // Uncropping at the slide's left edge: the left side comes back only until x reaches 0.
        {"left at 2", 2, 10, 24, 0.4f, 0, 0, -10, 0, 0.35f, 0, 0, 10},
        {"left at 0", 0, 10, 24, 0.4f, 0, 0, -10, 0, 0.4f, 0, 0, 10},
        // Cropping a page reaching past the right: its left edge stops at 85.
        {"left to 85", 80, 10, 40, 0, 0, 0, 20, 0, 0.125f, 0, 85, 10},
        // Uncropping at the top edge: the top comes back only until y reaches 0.
        {"top at 0", 10, 0, 40, 0, 0.2f, 2, 0, -10, 0, 0.2f, 10, 0},
        {"top-left at the corner", 0, 0, 24, 0.4f, 0.2f, 4, -10, -10, 0.4f, 0.2f, 0, 0},
        // Cropping the top of a page reaching past the bottom: it stops at 85.
        {"top to 85", 10, 80, 40, 0, 0, 2, 0, h40 / 2, 0, 5.0f / h40, 10, 85},
        // Away from the edges nothing changes.
        {"left inside", 20, 10, 40, 0.2f, 0, 0, -4, 0, 0.12f, 0, 16, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float vw = 1 - c.l, vh = 1 - c.t;
        const FrameState start{{c.l, 0, c.t, 0}, c.x, c.y, c.w, 1.414f * vw / vh};
        const auto f = crop_drag(start, 1.414f, slide_aspect, c.code, c.dx, c.dy);
        ASSERT_TRUE(f.has_value());
        EXPECT_NEAR(f->crop.left, c.want_l, 1e-5);
        EXPECT_NEAR(f->crop.top, c.want_t, 1e-5);
        EXPECT_NEAR(f->x, c.want_x, 1e-4);
        EXPECT_NEAR(f->y, c.want_y, 1e-4);
        // The right and the bottom edge are where they were.
        EXPECT_NEAR(f->x + f->w, c.x + c.w, 1e-4);
        EXPECT_NEAR(f->y + f->w / f->aspect * slide_aspect, c.y + c.w / start.aspect * slide_aspect, 1e-4);
    }
}

TEST(CropDrag, ASideStopsAtTheCapAndAtItsPairLimit)
{
    // Alone, a side stops at 0.8.
    const auto capped = crop_drag(uncropped(10, 10, 40, 1.414f), 1.414f, slide_aspect, 0, 100, 0);
    ASSERT_TRUE(capped.has_value());
    EXPECT_FLOAT_EQ(capped->crop.left, 0.8f);
    EXPECT_NEAR(capped->w, 8.0f, 1e-4);
    EXPECT_NEAR(capped->x, 42.0f, 1e-4);

    // With 0.3 cut at the right, the left side stops at 0.65: 5 % of the page stays.
    FrameState start = uncropped(10, 10, 40, 1.414f * 0.7f);
    start.crop.right = 0.3f;
    const auto paired = crop_drag(start, 1.414f, slide_aspect, 0, 100, 0);
    ASSERT_TRUE(paired.has_value());
    EXPECT_NEAR(paired->crop.left, 0.65f, 1e-6);
    EXPECT_LE(paired->crop.left + paired->crop.right, 0.95f + 1e-6);
    EXPECT_FLOAT_EQ(paired->w, 6.0f);                   // the raw width is clamped like every width
    EXPECT_NEAR(paired->aspect, 1.414f * 0.05f, 1e-4);  // the visible share 0.05
    // The top and bottom pair the same way.
    start = uncropped(10, 10, 40, 1.414f);
    start.crop.bottom = 0.5f;
    const auto tall = crop_drag(start, 1.414f, slide_aspect, 2, 0, 1000);
    ASSERT_TRUE(tall.has_value());
    EXPECT_NEAR(tall->crop.top, 0.45f, 1e-6);
}

TEST(CropReset, KeepsThePageWhereItLay)
{
    FrameState cropped = uncropped(20, 30, 40, 1.414f * 0.8f);
    cropped.crop.left = 0.2f;
    const auto f = reset_crop(cropped, 1.414f, slide_aspect);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->w, 50.0f, 1e-4);
    EXPECT_NEAR(f->x, 10.0f, 1e-4);
    EXPECT_FLOAT_EQ(f->y, 30.0f);
    EXPECT_FLOAT_EQ(f->aspect, 1.414f);
    EXPECT_FLOAT_EQ(f->crop.left, 0.0f);

    // At most 120 wide, never left of the slide.
    FrameState wide = uncropped(5, 0, 110, 1.414f * 0.2f);
    wide.crop.left = 0.4f;
    wide.crop.right = 0.4f;
    const auto g = reset_crop(wide, 1.414f, slide_aspect);
    ASSERT_TRUE(g.has_value());
    EXPECT_FLOAT_EQ(g->w, 120.0f);
    EXPECT_FLOAT_EQ(g->x, 0.0f);

    // The top cut moves the page up by the cut height.
    FrameState top = uncropped(20, 30, 40, 1.414f / 0.9f);
    top.crop.top = 0.1f;
    const auto t = reset_crop(top, 1.414f, slide_aspect);
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(t->y, 30.0f - slide_aspect * 0.1f * 40.0f / 1.414f, 1e-4);
}

TEST(Sizes, AreClampedAndNonFiniteValuesRefused)
{
    EXPECT_EQ(clamp_page_width(3), 6.0f);
    EXPECT_EQ(clamp_page_width(200), 120.0f);
    EXPECT_EQ(clamp_page_width(40), 40.0f);
    EXPECT_EQ(clamp_frame_aspect(50), 10.0f);
    EXPECT_EQ(clamp_frame_aspect(0.01f), 0.2f);
    EXPECT_EQ(clamp_page_position(-5), 0.0f);
    EXPECT_EQ(clamp_page_position(100), 85.0f);
    EXPECT_FALSE(clamp_page_width(std::nanf("")).has_value());
    EXPECT_FALSE(clamp_frame_aspect(std::numeric_limits<float>::infinity()).has_value());
    EXPECT_FALSE(clamp_page_position(-std::numeric_limits<float>::infinity()).has_value());
}

TEST(Nudge, MergesOnlyQuickRepeatsOfTheSamePageWithNothingBetween)
{
    const std::chrono::steady_clock::time_point t0{std::chrono::seconds(100)};
    struct Case {
        const char* what;
        bool has_last;
        int last_id;
        std::uint64_t last_rev;
        milliseconds after;
        bool files;
    };
    const Case cases[] = {
        {"first nudge", false, 0, 0, milliseconds(0), true},
        {"500 ms later", true, 7, 3, milliseconds(500), false},
        {"900 ms later", true, 7, 3, milliseconds(900), true},
        {"800 ms exactly", true, 7, 3, milliseconds(800), true},
        {"another page", true, 8, 3, milliseconds(100), true},
        {"another edit between", true, 7, 2, milliseconds(100), true},
        {"clock went back", true, 7, 3, milliseconds(-5000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::chrono::steady_clock::time_point> last;
        if (c.has_last)
            last = t0;
        EXPECT_EQ(nudge_files_step(last, c.last_id, c.last_rev, 7, 3, t0 + c.after), c.files);
    }
}

TEST(Backdrop, PresetsResolveFromTheTopPageOrTheirLowBits)
{
    EXPECT_EQ(resolve_backdrop_preset(-1, std::nullopt), 0);
    EXPECT_EQ(resolve_backdrop_preset(-1, 11), 3);
    EXPECT_EQ(resolve_backdrop_preset(13, 2), 5);
    EXPECT_EQ(resolve_backdrop_preset(7, std::nullopt), 7);
}

TEST(Backdrop, PixelsMatchTheWorkedValues)
{
    const auto px = backdrop_pixels(0);
    ASSERT_EQ(px.size(), static_cast<std::size_t>(288 * 164 * 4));
    auto at = [&](const std::vector<std::uint8_t>& p, int col, int row) {
        const std::size_t i = (static_cast<std::size_t>(row) * 288 + static_cast<std::size_t>(col)) * 4;
        return std::array<int, 4>{p[i], p[i + 1], p[i + 2], p[i + 3]};
    };
    EXPECT_EQ(at(px, 86, 57), (std::array<int, 4>{55, 41, 104, 255}));
    EXPECT_EQ(at(px, 287, 163), (std::array<int, 4>{11, 12, 14, 255}));
    EXPECT_EQ(at(px, 0, 0), (std::array<int, 4>{13, 14, 16, 255}));
    // Corners are the same for every preset; the glows follow it.
    const auto other = backdrop_pixels(5);
    EXPECT_EQ(at(other, 0, 0), at(px, 0, 0));
    EXPECT_EQ(at(other, 287, 163), at(px, 287, 163));
    EXPECT_NE(at(other, 86, 57), at(px, 86, 57));
}

TEST(Rounding, HalvesGoAwayFromZero)
{
    EXPECT_EQ(round_half_away(2.5), 3.0);
    EXPECT_EQ(round_half_away(-2.5), -3.0);
    EXPECT_EQ(round_half_away(2.4), 2.0);
}

} // namespace
