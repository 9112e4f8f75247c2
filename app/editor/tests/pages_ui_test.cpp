// Placing, stacking, copying and removing placed pages on the real window.
#include "editor_support.hpp"

#include <cmath>
#include <limits>

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;
using std::chrono::milliseconds;

// Drives the window's page actions and checks that the project's items, the rows on show, the undo
// history and the queue of render requests agree afterwards. The tests load a fake document, call
// the handlers, then read the state back through the bridge. Where a test changes the project
// directly it rebuilds the slide view before reading rows, since such a change does not reach them
// by itself. Row order is drawing order, with the last row on top. Pictures are compared by QImage
// cache key, which copies share, so equal keys mean a picture was reused.
class Pages : public EditorCase {};

TEST_F(Pages, APlacementAppendsItsRowWithTheThumbnailAndSendsOneRequest)
{
    fake_document(4, 0.707f);
    window().invoke_place_pdf_page(2);

    ASSERT_EQ(project().slides[0].items.size(), 1u);
    const auto& placed = project().slides[0].items[0];
    // The page takes 90% of the slide's height, 5% from the top. Its width follows from the
    // aspect, width over height: 0.707 * 90 * 1080 / 1920 = 35.79% of the slide's width.
    EXPECT_NEAR(placed.w, 35.79f, 0.01);
    EXPECT_NEAR(placed.y, 5.0f, 1e-4);
    EXPECT_EQ(state().history.undo.size(), 1u);

    ASSERT_EQ(rows(0).count(), 1);
    EXPECT_EQ(rows(0).value(0, "ready").toInt(), 1);
    EXPECT_EQ(rows(0).value(0, "page").toInt(), 2);
    // Equal keys show that the row took the thumbnail already held for PDF page 2, so it has a
    // picture before the request below is answered.
    EXPECT_EQ(rows(0).value(0, "image").value<QImage>().cacheKey(),
              bridge().pdf_page_rows()->value(2, "image").value<QImage>().cacheKey());
    EXPECT_EQ(bridge().slide_page_counts()->values(), QVariantList{1});
    // Uses are counted by PDF page, so page 2 of four gives 0, 0, 1, 0.
    EXPECT_EQ(bridge().page_use_counts()->values(), (QVariantList{0, 0, 1, 0}));
    EXPECT_EQ(bridge().current_slide_pages()->values(), QVariantList{2});

    const auto requests = take_page_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].page, 2u);
    // The key is made from the slide and the placement's id, not from the PDF page number.
    EXPECT_EQ(requests[0].key, qm::render::placed_page_key(0, placed.id));
    EXPECT_EQ(bridge().selected_page(), -1);  // the new page is not selected
}

TEST_F(Pages, TheAddButtonPressedTwiceQuicklyPlacesOnePage)
{
    fake_document(3);
    window().invoke_place_pdf_page(1);
    // At 200 ms the same page counts as a repeat and is dropped. The time comes from the test's
    // clock, so the gap does not depend on how fast the machine is.
    clock->advance(milliseconds(200));
    window().invoke_place_pdf_page(1);
    EXPECT_EQ(project().slides[0].items.size(), 1u);
    // Another page, or the same page later, is placed.
    window().invoke_place_pdf_page(0);
    EXPECT_EQ(project().slides[0].items.size(), 2u);
    clock->advance(milliseconds(100));
    window().invoke_place_pdf_page(0);
    EXPECT_EQ(project().slides[0].items.size(), 2u);
    // Now 450 ms after the dropped press and 550 ms after the one that placed page 0, the same
    // page is accepted again.
    clock->advance(milliseconds(450));
    window().invoke_place_pdf_page(0);
    EXPECT_EQ(project().slides[0].items.size(), 3u);
    // A drop anywhere else is never a repeat.
    window().invoke_place_pdf_page(0, 40, 50);
    EXPECT_EQ(project().slides[0].items.size(), 4u);
    EXPECT_EQ(rows(0).count(), 4);
    // Six calls, two of them dropped as repeats, leave 4 steps: a dropped press files none.
    EXPECT_EQ(state().history.undo.size(), 4u);
}

TEST_F(Pages, AGridPlacementMovesTheRowsAndUndoRestoresThem)
{
    fake_document(2);
    // Two pages that fill the slide leave no free spot.
    for (int i = 0; i < 2; ++i) {
        // A width of 100 with an aspect of 100 * 1920 / 1080 / 100 = 1.778 gives a height of 100,
        // so both pages cover the slide. The core call files no undo step, which the count of one
        // below relies on.
        core::add_placed_page(project(), 0, 0, 0, 0, 100, 100.0f * 1920 / 1080 / 100);
    }
    rebuild_slide_view(ui(), *ed, 0);
    window().invoke_place_pdf_page(1);
    ASSERT_EQ(rows(0).count(), 3);
    // With no free spot the pages are laid out in a grid: two columns starting at 4.5 and 51.25,
    // and the third page in a lower row.
    EXPECT_NEAR(rows(0).value(0, "x").toDouble(), 4.5, 1e-4);
    EXPECT_NEAR(rows(0).value(1, "x").toDouble(), 51.25, 1e-4);
    EXPECT_GT(rows(0).value(2, "y").toDouble(), 50.0);
    ASSERT_EQ(state().history.undo.size(), 1u);
    // A step holds the slides as they were before the edit. Moving the old pages and adding the
    // new one share this step, so it still has two items, the second at x = 0.
    EXPECT_FLOAT_EQ(state().history.undo.back()[0].items[1].x, 0.0f);
    EXPECT_EQ(state().history.undo.back()[0].items.size(), 2u);
}

TEST_F(Pages, BringToFrontKeepsEveryPictureAndAsksForNothing)
{
    fake_document(3);
    window().invoke_place_pdf_page(0);
    window().invoke_place_pdf_page(1, 1, 1);
    const auto first = project().slides[0].items[0].id;
    const qint64 key0 = rows(0).value(0, "image").value<QImage>().cacheKey();
    const qint64 key1 = rows(0).value(1, "image").value<QImage>().cacheKey();
    // Empties the queue of what the two placements asked for, so the check below sees only the
    // reordering.
    take_page_requests();

    window().invoke_bring_page_to_front(core::ui_id(first));
    EXPECT_TRUE(take_page_requests().empty());
    ASSERT_EQ(rows(0).count(), 2);
    EXPECT_EQ(rows(0).value(1, "id").toInt(), core::ui_id(first));  // now on top
    // Pictures travel with their rows: key0 was read from row 0 and is now in row 1.
    EXPECT_EQ(rows(0).value(1, "image").value<QImage>().cacheKey(), key0);
    EXPECT_EQ(rows(0).value(0, "image").value<QImage>().cacheKey(), key1);
    EXPECT_EQ(state().history.undo.size(), 3u);

    window().invoke_send_page_to_back(core::ui_id(first));
    EXPECT_EQ(rows(0).value(0, "id").toInt(), core::ui_id(first));
    EXPECT_TRUE(take_page_requests().empty());
}

TEST_F(Pages, SendToBackGoesUnderPagesAlreadyAtTheBottomAndUndoRestores)
{
    fake_document(3);
    window().invoke_place_pdf_page(0);
    window().invoke_place_pdf_page(1, 1, 1);
    window().invoke_place_pdf_page(2, 2, 2);
    auto& items = project().slides[0].items;
    ASSERT_EQ(items.size(), 3u);
    // All three on the lowest number: they stack in list order.
    for (auto& p : items)
        p.z = 0;
    rebuild_slide_view(ui(), *ed, 0);
    const int bottom = core::ui_id(items[0].id);
    const int middle = core::ui_id(items[1].id);
    const int top = core::ui_id(items[2].id);
    ASSERT_EQ(rows(0).value(2, "id").toInt(), top);
    const std::size_t steps = state().history.undo.size();

    // z is unsigned and the others are already at 0, so there is no number below them. The page
    // sent back takes 0 and the other two have to rise to 1, which gives the rows top, bottom,
    // middle.
    window().invoke_send_page_to_back(top);
    EXPECT_EQ(rows(0).value(0, "id").toInt(), top);  // first row: drawn under the others
    EXPECT_EQ(rows(0).value(1, "id").toInt(), bottom);
    EXPECT_EQ(rows(0).value(2, "id").toInt(), middle);
    // Raising the other pages belongs to the same step, so the one undo below puts all three zeros
    // back.
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    for (const auto& p : project().slides[0].items)
        EXPECT_LE(p.z, 1u);

    window().invoke_undo();
    EXPECT_EQ(rows(0).value(2, "id").toInt(), top);
    for (const auto& p : project().slides[0].items)
        EXPECT_EQ(p.z, 0u);
}

TEST_F(Pages, BringToFrontAtTheLastNumberRenumbersAndKeepsTheOrder)
{
    fake_document(3);
    window().invoke_place_pdf_page(0);
    window().invoke_place_pdf_page(1, 1, 1);
    window().invoke_place_pdf_page(2, 2, 2);
    auto& items = project().slides[0].items;
    items[0].z = 0;
    // One more than the highest uint32 value would wrap to 0 and drop the page to the bottom.
    // Bringing the first page to the front therefore has to hand out new numbers.
    items[1].z = std::numeric_limits<std::uint32_t>::max();
    items[2].z = std::numeric_limits<std::uint32_t>::max();
    rebuild_slide_view(ui(), *ed, 0);
    const int first = core::ui_id(items[0].id);
    const int second = core::ui_id(items[1].id);
    const int third = core::ui_id(items[2].id);

    window().invoke_bring_page_to_front(first);
    ASSERT_EQ(rows(0).count(), 3);
    EXPECT_EQ(rows(0).value(0, "id").toInt(), second);
    EXPECT_EQ(rows(0).value(1, "id").toInt(), third);
    EXPECT_EQ(rows(0).value(2, "id").toInt(), first);
    // The two tied pages still stack as before, and nothing wrapped round.
    const auto& after = project().slides[0].items;
    // The list positions stay and only z changes. The order is now strict, after[1] < after[2] <
    // after[0], with no tie left.
    EXPECT_LT(after[1].z, after[2].z);
    EXPECT_GT(after[0].z, after[2].z);
}

TEST_F(Pages, ACopyTakesThePictureOnlyWhenTheOriginalHasOne)
{
    fake_document(2);
    window().invoke_place_pdf_page(0);
    const auto id = core::ui_id(project().slides[0].items[0].id);
    window().invoke_duplicate_placed_page(id);
    ASSERT_EQ(rows(0).count(), 2);
    EXPECT_EQ(rows(0).value(1, "ready").toInt(), 1);
    // A copy becomes the selected page, unlike a newly placed one, and sits 2 further right than
    // its original.
    EXPECT_EQ(bridge().selected_page(), rows(0).value(1, "id").toInt());
    EXPECT_NEAR(rows(0).value(1, "x").toDouble(), rows(0).value(0, "x").toDouble() + 2, 1e-4);

    // A page still waiting for its picture: the copy waits as well.
    QVariantMap waiting = rows(0).row(0);
    // Only the row is changed, not the project: whether the copy has a picture is decided by the
    // original's row.
    waiting["ready"] = 0;
    rows(0).set_row(0, waiting);
    take_page_requests();
    window().invoke_duplicate_placed_page(id);
    ASSERT_EQ(rows(0).count(), 3);
    EXPECT_EQ(rows(0).value(2, "ready").toInt(), 0);
    EXPECT_FALSE(take_page_requests().empty());

    // An unknown id files a step and changes nothing else.
    const auto steps = state().history.undo.size();
    window().invoke_duplicate_placed_page(999);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_EQ(rows(0).count(), 3);
}

TEST_F(Pages, RemovingClearsTheSelectionAndTheRow)
{
    fake_document(2);
    window().invoke_place_pdf_page(1);
    bridge().set_selected_page(5);
    window().invoke_remove_placed_page(core::ui_id(project().slides[0].items[0].id));
    EXPECT_TRUE(project().slides[0].items.empty());
    EXPECT_EQ(rows(0).count(), 0);
    EXPECT_EQ(bridge().selected_page(), -1);
    EXPECT_EQ(bridge().slide_page_counts()->values(), QVariantList{0});
    EXPECT_EQ(bridge().page_use_counts()->values(), (QVariantList{0, 0}));
    window().invoke_remove_placed_page(77);
    // One placement, one removal and one removal of an id that is not there, which files a step
    // too.
    EXPECT_EQ(state().history.undo.size(), 3u);
}

TEST_F(Pages, TheBackdropFollowsTheTopPageOrAnExplicitTone)
{
    fake_document(12);
    // -1 asks for the tone of the top page. On a slide with no page that comes out as tone 0, so
    // the next request finds its picture already drawn.
    preset_background_image(ui(), *ed, -1);
    const QImage empty_slide = bridge().backdrop_image();
    ASSERT_EQ(empty_slide.size(), QSize(288, 164));
    preset_background_image(ui(), *ed, 0);
    EXPECT_EQ(bridge().backdrop_image().cacheKey(), empty_slide.cacheKey());  // drawn once

    // Tones repeat every eight: PDF page 11 gives 11 - 8 = 3, and tone 13 below gives 13 - 8 = 5.
    window().invoke_place_pdf_page(11);
    preset_background_image(ui(), *ed, 3);
    const QImage three = bridge().backdrop_image();
    preset_background_image(ui(), *ed, -1);
    EXPECT_EQ(bridge().backdrop_image().cacheKey(), three.cacheKey());
    preset_background_image(ui(), *ed, 5);
    const qint64 five = bridge().backdrop_image().cacheKey();
    preset_background_image(ui(), *ed, 13);
    EXPECT_EQ(bridge().backdrop_image().cacheKey(), five);
    // Three pictures serve all the requests: tone 0 for the empty slide, 3 for page 11, and 5 for
    // both 5 and 13.
    EXPECT_EQ(state().backdrop_cache.size(), 3u);
}

TEST_F(Pages, AHeldBackdropIsNotedAndTheLastOneAskedIsDrawnOnRelease)
{
    fake_document(12);
    const qint64 before = bridge().backdrop_image().cacheKey();
    // While this is set a request is only noted, and a later one replaces it. Tones 3, 5 and then
    // -1 are asked for; -1 means the top page, page 11, so tone 3 is what remains.
    ed->hold_backdrop = true;
    window().invoke_place_pdf_page(11);  // the top page asks for tone 3
    preset_background_image(ui(), *ed, 13);
    preset_background_image(ui(), *ed, -1);
    EXPECT_EQ(bridge().backdrop_image().cacheKey(), before);
    EXPECT_FALSE(state().backdrop_cache.contains(3));  // nothing drawn while held

    release_backdrop(ui(), *ed);
    EXPECT_FALSE(ed->hold_backdrop);
    ASSERT_TRUE(state().backdrop_cache.contains(3));
    // Tone 5 was asked for in between and then replaced, so it is not drawn at all.
    EXPECT_FALSE(state().backdrop_cache.contains(5));
    EXPECT_EQ(bridge().backdrop_image().cacheKey(), state().backdrop_cache.at(3).cacheKey());
    EXPECT_EQ(bridge().backdrop_image().size(), QSize(288, 164));

    // Released, it is drawn at once; a second release has nothing to draw.
    preset_background_image(ui(), *ed, 5);
    const qint64 five = bridge().backdrop_image().cacheKey();
    EXPECT_EQ(five, state().backdrop_cache.at(5).cacheKey());
    // The first release used up the noted request; had it stayed, this call would put tone 3 back
    // over tone 5.
    release_backdrop(ui(), *ed);
    EXPECT_EQ(bridge().backdrop_image().cacheKey(), five);
}

} // namespace
