// apply_render_event on the real bridge, with events made in the test.
#include "qm/core/model.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/render/service.hpp"
#include "qm/render/thumb_pool.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/ui/bridge_tables.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "ui_support.hpp"

#include <QSignalSpy>
#include <fmt/format.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace qm::results;
using namespace qm::render;
namespace test = qm::results::test;

// Numbers below ten get a leading zero: index 8 gives P09 and index 9 gives P10. The second string
// of each label stays empty.
std::vector<PageLabel> default_labels(std::uint32_t n)
{
    std::vector<PageLabel> out;
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back({i < 9 ? "P0" + std::to_string(i + 1) : "P" + std::to_string(i + 1), ""});
    return out;
}

// Builds a successful open whose page count, labels and sizes agree, since all three derive from
// `sizes`. Tests vary the generation to make later events current or stale.
RenderEvent opened(std::uint64_t generation, std::vector<PageSize> sizes, std::string path = "/docs/plan-12.pdf",
                   std::uint64_t open_ms = 7)
{
    event::OpenedDocument doc;
    doc.open_ms = open_ms;
    // Read before the vector is moved into the document below; afterwards its size could no longer
    // be relied on.
    doc.page_count = static_cast<std::uint32_t>(sizes.size());
    doc.page_labels = default_labels(doc.page_count);
    doc.page_sizes = std::move(sizes);
    doc.path = std::move(path);
    doc.generation = generation;
    return event::DocumentOpened{std::move(doc)};
}

// Every byte of the picture is `shade`, so a test can tell whose picture a row holds by reading
// the red value of one pixel.
RenderEvent page_image(RenderKey key, std::uint64_t generation, std::uint32_t page, std::uint32_t w = 20,
                       std::uint32_t h = 28, std::uint8_t shade = 200)
{
    event::PageImage e;
    e.image.width = w;
    e.image.height = h;
    e.image.pixels.assign(std::size_t(w) * h * 4, shade);
    e.key = key;
    e.generation = generation;
    e.page = page;
    e.requested_width = w;
    return e;
}

// Each test gets a fresh state and zeroed counters, while the window, the source list and the
// editor state are shared by the whole process and have to be put back by hand.
class Apply : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::reset_bridge();
        // An open keeps a source list that is already there, so one left by an earlier test would
        // change the titles and codes of this test's rows.
        qm::pdf::sources_set(std::nullopt);
        lines = std::make_shared<test::Lines>();
        state = test::recording_state(lines);
        // A fixed width makes the number of visible cards predictable: the ten-page viewport test
        // counts four cards at 500.
        state->page_strip_width = [](const UiTarget&) { return 500.0; };
        // The handlers only count, so no render service is needed; the tests feed the answers in
        // themselves through apply().
        test::window().on_request_thumbnails([this] { ++thumbnail_requests; });
        test::window().on_request_preview_render([this] { ++preview_requests; });
        // Labels are compared in Vietnamese unless a test switches to English, so the language is
        // set here whatever ran before.
        qm::i18n::set_english_ui(false);
    }
    void TearDown() override { qm::pdf::sources_set(std::nullopt); }

    // Calls the handler directly on this thread instead of posting it, so its effects can be
    // checked on the next line. Only work the handler itself defers, such as later row batches,
    // needs the event loop.
    void apply(RenderEvent event) { apply_render_event(make_posted_item(std::move(event), test::context_for(state))); }
    qm::ui::AppBridge& bridge() { return test::window().bridge(); }
    QVariantMap row(int i) { return bridge().pdf_page_rows()->row(i); }

    std::shared_ptr<test::Lines> lines;
    std::shared_ptr<ResultsState> state;
    int thumbnail_requests = 0;
    int preview_requests = 0;
};

// Follows one small open through everything it fills: titles, aspects, sizes, sources, use counts
// and rows. Three pages fit in one batch, so the rows are there without running the event loop.
TEST_F(Apply, ASuccessfulOpenFillsTheDocumentState)
{
    apply(opened(5, {{595, 842}, {595, 842}, {595, 842}}));
    auto& b = bridge();
    // The display name drops the number at the end of the file's stem: plan-12.pdf is shown as
    // plan.pdf.
    EXPECT_EQ(b.file_status(), "plan.pdf");
    EXPECT_EQ(qm::shell::editor_state().document_title, "plan.pdf");
    EXPECT_EQ(b.page_count(), 3);
    ASSERT_EQ(b.page_aspects()->count(), 3);
    // The aspect is width over height, so an upright A4 page gives about 0.707.
    EXPECT_NEAR(b.page_aspects()->get(0).toDouble(), 595.0 / 842.0, 1e-6);
    EXPECT_EQ(b.page_size_label(), "A4 · 210 × 297 mm");
    EXPECT_EQ(b.source_rows()->values(), QVariantList{QStringLiteral("plan.pdf")});
    EXPECT_EQ(b.page_use_counts()->values(), (QVariantList{0, 0, 0}));
    ASSERT_EQ(b.pdf_page_rows()->count(), 3);
    EXPECT_EQ(row(1).value("code").toString(), "P02");
    EXPECT_EQ(row(1).value("label").toString(), "P02");
    EXPECT_EQ(row(1).value("title").toString(), "plan.pdf");
    EXPECT_EQ(row(1).value("page").toInt(), 1);
    // Version counts the pictures delivered to a row; 0 means that none has come yet.
    EXPECT_EQ(row(1).value("version").toInt(), 0);
    EXPECT_TRUE(row(1).value("thumbnail").value<QImage>().isNull());
    // One request covers the whole document, not one for each page.
    EXPECT_EQ(thumbnail_requests, 1);
    EXPECT_EQ(state->current_generation, 5u);
    // With no list set beforehand, the open stores one of its own, with the file as the single
    // source of all three pages.
    EXPECT_EQ(qm::pdf::sources_get(), (qm::pdf::PdfSourceList{{{"plan.pdf", 3}}}));
    EXPECT_EQ(qm::shell::editor_state().page_sizes.size(), 3u);
    EXPECT_TRUE(lines->has("doc opened: 3 pages (open=7ms)"));
}

// Moves on by `step` every time it is read: each turn of the page-row fill
// spends its budget on its first batch.
class SteppingClock : public qm::platform::Clock {
public:
    explicit SteppingClock(std::chrono::microseconds step) : step_(step) {}
    // Adds the step before returning, so two readings in a row always differ by exactly one step.
    std::chrono::steady_clock::time_point now() const override { return now_ += step_; }

private:
    std::chrono::microseconds step_;
    // Mutable because now() is const in the Clock interface and still has to move the time on.
    mutable std::chrono::steady_clock::time_point now_{};
};

std::vector<PageSize> a4_pages(std::size_t n) { return std::vector<PageSize>(n, PageSize{595, 842}); }

// Covers the long path of an open: the state at once, the rows in batches, and pictures that
// arrive before, during and after their row is made.
TEST_F(Apply, ALargeOpenFillsItsRowsOverSeveralTurnsAndSignalsTheEnd)
{
    // One step equals the whole turn budget, so each turn stops after a single batch.
    state->clock = std::make_shared<SteppingClock>(page_row_turn_budget);
    // The constructor took t0 from the real clock. It must be read again from the new one, or the
    // elapsed times would mix two unrelated clocks.
    state->t0 = state->clock->now();
    QSignalSpy completed(&bridge(), &qm::ui::AppBridge::document_completed);
    // Three full batches and a rest of ten rows, which makes the four turns the log line reports
    // at the end.
    const std::size_t pages = 3 * page_row_batch + 10;
    // The rows' first insertion, and a thumbnail of a row it made, as it comes.
    std::vector<int> first_rows;
    QObject watch;  // the connection ends with the test
    QObject::connect(bridge().pdf_page_rows(), &QAbstractItemModel::rowsInserted, &watch,
                     [&](const QModelIndex&, int from, int to) {
                         // Only the first insertion counts; later batches would otherwise
                         // overwrite the range and deliver the picture again.
                         if (!first_rows.empty())
                             return;
                         first_rows = {from, to, bridge().pdf_page_rows()->count()};
                         // Delivered from inside the insertion signal, while the fill is still in
                         // its turn. Row 3 has just been made, so the picture must reach it even
                         // then.
                         apply(page_image(thumbnail_key(3), 4, 3));
                     });
    apply(opened(4, a4_pages(pages)));
    // The open's own turn: the document's state; its rows come in turns of their own.
    EXPECT_EQ(bridge().page_count(), static_cast<int>(pages));
    // The aspects are complete before the first row exists, so a layout can be worked out for all
    // pages.
    EXPECT_EQ(bridge().page_aspects()->count(), static_cast<int>(pages));
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 0);
    EXPECT_FALSE(bridge().document_complete());
    EXPECT_EQ(thumbnail_requests, 1);
    // Thumbnails before any row and of one still to come.
    apply(page_image(thumbnail_key(1), 4, 1));
    // Shade 90 differs from the default 200, which shows later that this very picture was kept for
    // its row.
    apply(page_image(thumbnail_key(pages - 2), 4, static_cast<std::uint32_t>(pages - 2), 20, 28, 90));

    ASSERT_TRUE(test::pump_until([&] { return completed.count() == 1; }));
    EXPECT_TRUE(bridge().document_complete());
    const int batch = static_cast<int>(page_row_batch);
    // Rows 0 to batch - 1 came in one insertion, and the model already counted them when the
    // signal was sent.
    EXPECT_EQ(first_rows, (std::vector<int>{0, batch - 1, batch}));
    EXPECT_EQ(row(1).value("version").toInt(), 1);
    EXPECT_EQ(row(3).value("version").toInt(), 1);
    ASSERT_EQ(bridge().pdf_page_rows()->count(), static_cast<int>(pages));
    const int last = static_cast<int>(pages) - 1;
    EXPECT_EQ(row(last).value("code").toString(), QString::fromStdString(fmt::format("P{}", pages)));
    EXPECT_EQ(row(last).value("title").toString(), "plan.pdf");
    EXPECT_EQ(row(last).value("page").toInt(), last);
    // The last page got no picture, so its row must not pick up the one kept for its neighbour.
    EXPECT_EQ(row(last).value("version").toInt(), 0);
    EXPECT_EQ(row(last - 1).value("version").toInt(), 1);
    EXPECT_EQ(row(last - 1).value("image").value<QImage>().pixelColor(0, 0).red(), 90);
    EXPECT_EQ(row(last - 1).value("thumbnail").value<QImage>().pixelColor(0, 0).red(), 90);
    // Pages 1, 3 and the last but one: a picture that waited for its row is counted once, like the
    // others.
    EXPECT_EQ(state->thumbnails_done, 3);
    EXPECT_TRUE(lines->has(fmt::format("page rows complete: {} rows in 4 turns", pages))) << lines->lines.back();
    // Further turns of the loop would show a leftover fill step by a second completion signal.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
}

// However little time the rows take, the first rows turn makes one batch;
// the next turns make several (a clock that never moves spends no budget).
TEST_F(Apply, TheFirstRowsTurnMakesOneBatchAndLaterTurnsMore)
{
    // This clock moves only when told to, so the time budget never runs out and the cap on batches
    // per turn is the only limit left.
    state->clock = std::make_shared<qm::platform::ManualClock>();
    state->t0 = state->clock->now();
    QSignalSpy completed(&bridge(), &qm::ui::AppBridge::document_completed);
    // Sized for three turns: one batch in the first, page_row_turn_batches in the second, and the
    // last ten rows in the third.
    const std::size_t pages = (page_row_turn_batches + 1) * page_row_batch + 10;
    QSignalSpy inserted(bridge().pdf_page_rows(), &QAbstractItemModel::rowsInserted);
    apply(opened(4, a4_pages(pages)));
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 0);
    ASSERT_TRUE(test::pump_until([&] { return completed.count() == 1; }));
    // Each turn inserts its rows in one go, however many batches it makes, so three turns give
    // three insertions.
    ASSERT_EQ(inserted.count(), 3);
    // Argument 2 of rowsInserted is the last row inserted, hence the minus one.
    EXPECT_EQ(inserted[0][2].toInt(), static_cast<int>(page_row_batch) - 1);
    EXPECT_EQ(inserted[1][2].toInt(), static_cast<int>((page_row_turn_batches + 1) * page_row_batch) - 1);
    EXPECT_EQ(bridge().pdf_page_rows()->count(), static_cast<int>(pages));
    EXPECT_TRUE(lines->has(fmt::format("page rows complete: {} rows in 3 turns", pages))) << lines->lines.back();
}

// Until a large document's first rows turn, the strip still holds the
// previous document's rows: a picture of the new one waits for its row, and
// the old rows' pictures never count for the new first screen.
TEST_F(Apply, PicturesBeforeALargeDocumentsFirstRowsWaitForTheirRows)
{
    QSignalSpy completed(&bridge(), &qm::ui::AppBridge::document_completed);
    // More than one batch, so the rows are not made within the turn of the open, and the second
    // document leaves a gap in which the old rows still stand.
    const std::size_t pages = page_row_batch + 20;
    apply(opened(1, a4_pages(pages)));
    ASSERT_TRUE(test::pump_until([&] { return completed.count() == 1; }));
    // Fills the first document's whole first screen in shade 30, so that a picture carried over to
    // the new document could be recognised.
    for (std::uint32_t p = 0; p < first_screen_thumbnails; ++p)
        apply(page_image(thumbnail_key(p), 1, p, 20, 28, 30));
    ASSERT_EQ(lines->count("first 10 thumbnails rendered"), 1u);

    apply(opened(2, a4_pages(pages)));
    ASSERT_EQ(bridge().pdf_page_rows()->count(), static_cast<int>(pages));  // the old rows
    // Row 2 of the old document exists and could be written, but the picture belongs to generation
    // 2 and has to wait for the new row 2.
    apply(page_image(thumbnail_key(2), 2, 2, 20, 28, 90));
    // The ten old pictures are still in the rows here; counting them for the new document would
    // write the line a second time.
    EXPECT_EQ(lines->count("first 10 thumbnails rendered"), 1u);
    ASSERT_TRUE(test::pump_until([&] { return completed.count() == 2; }));
    EXPECT_EQ(row(2).value("version").toInt(), 1);
    EXPECT_EQ(row(2).value("image").value<QImage>().pixelColor(0, 0).red(), 90);
    // The old row 1 had a picture. The new one starts empty at version 0, which shows that the
    // rows were replaced and not reused.
    EXPECT_EQ(row(1).value("version").toInt(), 0);
    EXPECT_TRUE(row(1).value("image").value<QImage>().isNull());
    EXPECT_EQ(lines->count("first 10 thumbnails rendered"), 1u);
}

// Opens a second document while the first still has batches to make; the steps left over from the
// first must neither add rows nor signal.
TEST_F(Apply, ANewerOpenDropsTheRestOfAnUnfinishedFill)
{
    state->clock = std::make_shared<SteppingClock>(page_row_turn_budget);
    state->t0 = state->clock->now();
    QSignalSpy completed(&bridge(), &qm::ui::AppBridge::document_completed);
    apply(opened(1, a4_pages(4 * page_row_batch)));
    // Makes sure the first fill really is unfinished, or the rest of the test would prove nothing.
    ASSERT_FALSE(bridge().document_complete());
    // Up to one batch: complete within the turn that opened it.
    apply(opened(2, a4_pages(page_row_batch)));
    EXPECT_TRUE(bridge().document_complete());
    // The signal is the second document's; the abandoned first one never sends its own.
    EXPECT_EQ(completed.count(), 1);
    // Gives any step still queued for the first document the chance to run; four batches would
    // have taken several turns.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(bridge().pdf_page_rows()->count(), static_cast<int>(page_row_batch));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(lines->count("page rows complete"), 1u);
    EXPECT_TRUE(lines->has(fmt::format("page rows complete: {} rows in 1 turn", page_row_batch)));
}

TEST_F(Apply, APresentSourceListStaysAndLabelsThePages)
{
    // Two files merged into three pages: pages 0 and 1 belong to a.pdf, and page 2 is the first
    // page of b.pdf.
    qm::pdf::sources_set(std::vector<qm::pdf::PdfSource>{{"a.pdf", 2}, {"b.pdf", 1}});
    qm::shell::editor_state().pending_document_title = "Bộ bản vẽ";
    apply(opened(2, {{595, 842}, {595, 842}, {842, 595}}, "/tmp/quillmere_merged-7.pdf"));
    EXPECT_EQ(bridge().file_status(), "Bộ bản vẽ");
    // The pending title is used up by the open that takes it, so it cannot name the next document
    // too.
    EXPECT_FALSE(qm::shell::editor_state().pending_document_title.has_value());
    EXPECT_EQ(bridge().source_rows()->values(), (QVariantList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    // Codes count within each source, so the third page of the document is P01 of b.pdf, not P03.
    EXPECT_EQ(row(2).value("code").toString(), "P01");
    EXPECT_EQ(row(2).value("title").toString(), "b.pdf");
    // The third page lies on its side at 842 by 595, so the label says mixed sizes instead of
    // giving millimetres.
    EXPECT_EQ(bridge().page_size_label(), "A4 · nhiều khổ");
    // The next open has no pending title: the file's display name.
    apply(opened(3, {{595, 842}}, "/tmp/next-3.pdf"));
    EXPECT_EQ(bridge().file_status(), "next.pdf");
}

// A project without page labels opens its PDF from a temporary copy: its one
// source takes the project's name for it, not the copy's file name.
TEST_F(Apply, AnOpenWithATitleAndNoSourceListNamesItsOneSourceAfterTheTitle)
{
    qm::pdf::sources_set(std::nullopt);
    qm::shell::editor_state().pending_document_title = "Bộ bản vẽ.pdf";
    apply(opened(1, {{595, 842}, {595, 842}}, "/tmp/p5c-2dc7ebc6-16082.pdf"));
    EXPECT_EQ(bridge().file_status(), "Bộ bản vẽ.pdf");
    EXPECT_EQ(bridge().source_rows()->values(), (QVariantList{QStringLiteral("Bộ bản vẽ.pdf")}));
    // The title also reaches the rows, so neither the strip nor the source list shows the name of
    // the temporary copy.
    EXPECT_EQ(row(1).value("title").toString(), "Bộ bản vẽ.pdf");
    // Without a title the file's display name, as before.
    qm::pdf::sources_set(std::nullopt);
    // The list was cleared again just above because the first open stored one of its own, which
    // this open would otherwise keep, title and all.
    apply(opened(2, {{595, 842}}, "/tmp/next-3.pdf"));
    EXPECT_EQ(bridge().source_rows()->values(), (QVariantList{QStringLiteral("next.pdf")}));
}

// Pictures must change existing rows only: a reset or a re-insertion would make the views build
// their items anew for each one.
TEST_F(Apply, ThumbnailsAreWrittenIntoTheirRowsInPlace)
{
    apply(opened(1, {{595, 842}, {595, 842}, {595, 842}}));
    // The spies start after the open, so the insertions of the rows themselves are not counted.
    QSignalSpy changed(bridge().pdf_page_rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(bridge().pdf_page_rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(bridge().pdf_page_rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(bridge().pdf_page_rows(), &QAbstractItemModel::rowsRemoved);
    // Out of page order on purpose, with shades 100, 0 and 50, so that a picture written to the
    // wrong row is noticed.
    for (std::uint32_t p : {2u, 0u, 1u})
        apply(page_image(thumbnail_key(p), 1, p, 200, 283, static_cast<std::uint8_t>(p * 50)));
    EXPECT_EQ(changed.count(), 3);
    // The first change is for row 2, the first picture sent: each one is written as it comes, not
    // held back until the rows before it are done.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(reset.count() + inserted.count() + removed.count(), 0);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(row(p).value("version").toInt(), 1);
        const QImage thumb = row(p).value("thumbnail").value<QImage>();
        EXPECT_EQ(thumb.width(), 200);
        EXPECT_EQ(thumb.pixelColor(0, 0).red(), p * 50);
        // Equal cache keys mean that both fields share one picture, so a page's thumbnail is not
        // kept in memory twice.
        EXPECT_EQ(row(p).value("image").value<QImage>().cacheKey(), thumb.cacheKey());
    }
    EXPECT_EQ(state->thumbnails_done, 3);
    EXPECT_EQ(lines->count("first thumbnail rendered"), 1u);
    // The strip could show four cards at this width, but the document has three, so the count
    // stops there.
    EXPECT_EQ(lines->count("viewport thumbnails rendered (3 of 3)"), 1u);
    EXPECT_EQ(lines->count("all thumbnails rendered (done=3 of 3)"), 1u);
    // A second delivery counts again but writes no further progress lines.
    apply(page_image(thumbnail_key(0), 1, 0, 200, 283));
    EXPECT_EQ(row(0).value("version").toInt(), 2);
    EXPECT_EQ(lines->count("first thumbnail rendered"), 1u);
}

// Two progress lines with different conditions: one waits for the cards in view, the other for the
// first ten pages. Both depend on which pages have arrived, not on how many.
TEST_F(Apply, ViewportLineWaitsForTheVisibleRows)
{
    std::vector<PageSize> sizes(10, PageSize{595, 842});
    apply(opened(1, sizes));
    // Four pictures, but page 9 is out of view and page 3 is missing, so the visible rows are not
    // complete.
    for (std::uint32_t p : {0u, 1u, 2u, 9u})
        apply(page_image(thumbnail_key(p), 1, p));
    EXPECT_FALSE(lines->has("viewport thumbnails rendered"));
    apply(page_image(thumbnail_key(3), 1, 3));
    EXPECT_TRUE(lines->has("viewport thumbnails rendered (4 of 10)"));
    // The first ten, once, whatever the strip shows; fewer pages: all of them.
    // Their line opens the thumbnail pool's gate.
    auto& gate = qm::render::thumb_first_screen_gate();
    // Closed by hand, so that if it is found open below, the first-screen line must have opened
    // it.
    gate.close();
    // Together with pages 0 to 3 these make eight of the first ten; page 9 came earlier, so only
    // page 8 is missing.
    for (std::uint32_t p : {4u, 5u, 6u, 7u})
        apply(page_image(thumbnail_key(p), 1, p));
    EXPECT_FALSE(lines->has("first 10 thumbnails rendered"));
    EXPECT_FALSE(gate.is_open());
    apply(page_image(thumbnail_key(8), 1, 8));
    // The repeated picture must not write the line again, which is why the next check asks for a
    // count of exactly one.
    apply(page_image(thumbnail_key(8), 1, 8));
    EXPECT_EQ(lines->count("first 10 thumbnails rendered"), 1u);
    EXPECT_TRUE(gate.is_open());
    // Closed again to see whether the next document opens it by itself.
    gate.close();
    apply(opened(2, {{595, 842}, {595, 842}}));
    // The document has two pages, so both make up its first screen, and one picture is not enough
    // to open the gate.
    apply(page_image(thumbnail_key(1), 2, 1));
    EXPECT_FALSE(gate.is_open());
    apply(page_image(thumbnail_key(0), 2, 0));
    EXPECT_TRUE(lines->has("first 2 thumbnails rendered"));
    EXPECT_TRUE(gate.is_open());
}

// A fresh state has generation 0 and the picture carries 0 too, so the generation does not rule it
// out; there is simply no row for page 1 of anything yet.
TEST_F(Apply, AThumbnailBeforeAnyOpenIsDropped)
{
    apply(page_image(thumbnail_key(0), 0, 0));
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 0);
    EXPECT_EQ(state->thumbnails_done, 0);
}

// A picture drawn for an earlier document must not land in the same row of the current one. The
// page exists here, so the generation alone decides.
TEST_F(Apply, AStaleGenerationIsDroppedWithALine)
{
    apply(opened(5, {{595, 842}, {595, 842}}));
    QSignalSpy changed(bridge().pdf_page_rows(), &QAbstractItemModel::dataChanged);
    apply(page_image(thumbnail_key(1), 4, 1));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(row(1).value("version").toInt(), 0);
    // The token is the key that thumbnail_key(1) made, written in hex, so a dropped result can be
    // traced back to its request.
    EXPECT_TRUE(lines->has("[render] bỏ kết quả thế hệ cũ (token 0xffffffff00000001, gen 4)"));
    EXPECT_EQ(state->thumbnails_done, 0);
}

// Real page sizes may come later than the open. They are taken only if both their number and their
// generation match the document shown.
TEST_F(Apply, PageSizesOfTheCurrentDocumentOnly)
{
    apply(opened(2, {{595, 842}, {595, 842}}));
    apply(event::PageSizes{{{595, 842}, {842, 595}, {1, 1}}, 2});  // wrong count
    apply(event::PageSizes{{{595, 842}, {842, 595}}, 1});          // other generation
    // Either of the two events above would have turned the label into mixed sizes, so the
    // unchanged text shows that both were dropped.
    EXPECT_EQ(bridge().page_size_label(), "A4 · 210 × 297 mm");
    // The second page has height 0, so its aspect cannot be worked out by division; the check
    // below expects the fallback 1.414.
    apply(event::PageSizes{{{595, 842}, {842, 0}}, 2});
    EXPECT_EQ(bridge().page_size_label(), "A4 · nhiều khổ");
    EXPECT_DOUBLE_EQ(bridge().page_aspects()->get(1).toDouble(), 1.414);
    EXPECT_TRUE(lines->has("khổ thật 2 trang (nhiều khổ)"));
    // New sizes touch the aspects and the label and leave the rows alone, so pictures already in
    // them would stay.
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 2);
}

// A failed open must leave the document on screen usable: its generation, pages and rows stay, and
// only the status text says what went wrong.
TEST_F(Apply, AFailedOpenChangesOnlyTheStateText)
{
    apply(opened(3, {{595, 842}}));
    const auto dir = test::test_tmp() / "apply-failed-open";
    std::filesystem::create_directories(dir);
    {
        // The temporary streams close at the end of their statements, so both files are complete
        // on disk before the opens below look at them.
        std::ofstream(dir / "locked.pdf") << "%PDF-1.7\ntrailer << /Encrypt 4 0 R >>";
        std::ofstream(dir / "broken.pdf") << "not a pdf at all";
    }
    // A failed event carries an error text and no path, so the file to look at is taken from the
    // editor state.
    qm::shell::editor_state().requested_open_path = (dir / "locked.pdf").string();
    apply(event::DocumentOpened{std::unexpected(std::string(kDocumentLoadFailed))});
    // Both failures send the same error text. The difference comes from the file itself: this one
    // has an /Encrypt entry, the other is no PDF at all.
    EXPECT_EQ(bridge().file_status(), "open failed — password");
    EXPECT_TRUE(lines->has("[render] open failed: nạp tài liệu thất bại"));
    qm::shell::editor_state().requested_open_path = (dir / "broken.pdf").string();
    apply(event::DocumentOpened{std::unexpected(std::string(kDocumentLoadFailed))});
    EXPECT_EQ(bridge().file_status(), "open failed — see console");
    // Still the generation of the first open. Had the failure moved it on, the picture at the end
    // would be dropped as stale.
    EXPECT_EQ(state->current_generation, 3u);
    EXPECT_EQ(bridge().page_count(), 1);
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 1);
    // Results of the document still shown are still applied.
    apply(page_image(thumbnail_key(0), 3, 0));
    EXPECT_EQ(row(0).value("version").toInt(), 1);
}

// An empty document still counts as a successful open, so the file name is set, and the status
// line has to explain the empty strip.
TEST_F(Apply, ADocumentWithoutPagesSaysSoInTheStatusLine)
{
    qm::i18n::set_english_ui(true);
    apply(opened(4, {}, "/docs/empty.pdf"));
    EXPECT_EQ(bridge().status_text(), "The PDF has no pages");
    EXPECT_EQ(bridge().file_status(), "empty.pdf");
    EXPECT_EQ(bridge().page_count(), 0);
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 0);
    qm::i18n::set_english_ui(false);
    // Emptied first, so that any text found after the next open would have been put there by that
    // open.
    bridge().set_status_text(QString());
    apply(opened(5, {{595, 842}}));
    EXPECT_EQ(bridge().status_text(), "");  // a document with pages leaves the line alone
}

// A failure of the picture cache does not stop the work, so it is reported twice: to the user in
// the UI's language and to the log with its cause.
TEST_F(Apply, BufferUnavailableTellsTheUser)
{
    qm::i18n::set_english_ui(true);
    apply(event::BufferUnavailable{"no room"});
    EXPECT_EQ(bridge().status_text(), "Page image cache unavailable — rendering directly, may be slower");
    // The log line keeps its Vietnamese wording although the UI is in English at this point.
    EXPECT_TRUE(lines->has("[render] bộ đệm ảnh: no room"));
    qm::i18n::set_english_ui(false);
}

// The preview can change page while a render is under way. Each change moves the sequence on, and
// the sequence in a picture's key tells which change it answers.
TEST_F(Apply, PreviewImagesOfAnOlderSequenceAreDropped)
{
    apply(opened(1, {{595, 842}, {595, 842}}));
    handle_page_labels(ui_target(test::window()), *state, 1);  // sequence 2
    EXPECT_EQ(preview_requests, 1);
    // Right page and right generation, but made for sequence 1; nothing except the key gives it
    // away as old.
    apply(page_image(viewer_page_key(1), 1, 1, 30, 40));
    EXPECT_TRUE(bridge().preview_image().isNull());
    apply(page_image(viewer_page_key(2), 1, 1, 30, 40));
    EXPECT_EQ(bridge().preview_image().width(), 30);
    EXPECT_TRUE(lines->has("set_img 30x40 seq=2"));
}

// A sharp region is laid over the preview only if preview, page, sequence and generation all fit.
// The calls below break one condition at a time before one meets them all.
TEST_F(Apply, RegionImagesNeedTheOpenPreviewOfTheirPage)
{
    apply(opened(1, {{595, 842}, {595, 842}}));
    // Covers x from 0.25 to 0.75 and y from 0.5 to 0.75, as fractions of the page. These numbers
    // are exact in binary, so going from float to double loses nothing.
    auto region = [](std::uint32_t seq, std::uint32_t page, std::uint64_t gen) {
        event::RegionImage r;
        r.width = 16;
        r.height = 8;
        r.pixels.assign(16 * 8 * 4, 90);
        r.key = viewer_region_key(seq);
        r.generation = gen;
        r.x0 = 0.25f, r.y0 = 0.5f, r.x1 = 0.75f, r.y1 = 0.75f;
        r.page = page;
        r.from_pdf = 1;
        return RenderEvent(std::move(r));
    };
    bridge().set_preview_page(1);
    // The same event as the one accepted at the end; the closed preview is the only thing against
    // it here.
    apply(region(1, 1, 1));  // preview closed
    EXPECT_TRUE(bridge().preview_region_image().isNull());
    bridge().set_page_preview_open(true);
    apply(region(1, 0, 1));  // another page
    apply(region(0, 1, 1));  // older sequence
    apply(region(1, 1, 0));  // older generation
    EXPECT_TRUE(bridge().preview_region_image().isNull());
    apply(region(1, 1, 1));
    EXPECT_EQ(bridge().preview_region_image().width(), 16);
    EXPECT_DOUBLE_EQ(bridge().preview_region_x(), 0.25);
    EXPECT_DOUBLE_EQ(bridge().preview_region_y(), 0.5);
    // The bridge takes a corner and a size, while the event has two corners: 0.75 - 0.25 = 0.5
    // wide and 0.75 - 0.5 = 0.25 high.
    EXPECT_DOUBLE_EQ(bridge().preview_region_w(), 0.5);
    EXPECT_DOUBLE_EQ(bridge().preview_region_h(), 0.25);
    // The text stops at `t=` because the time that follows differs from run to run.
    EXPECT_TRUE(lines->has("[viewer] vùng src-pdf 16x8 t="));
}

TEST_F(Apply, EventsForAGoneWindowOrAnotherThreadAreDropped)
{
    // The right thread but no window: an item can outlive the window it was made for, and the
    // empty QPointer stands for that.
    CallbackContext gone{QThread::currentThread(), QPointer<QQuickWindow>(), state};
    apply_render_event(make_posted_item(opened(1, {{595, 842}}), gone));
    // Never started; it is only there to be a thread other than the current one. The window is
    // valid this time, so the thread alone decides.
    QThread other;
    CallbackContext elsewhere{&other, QPointer<QQuickWindow>(&test::window().window()), state};
    apply_render_event(make_posted_item(opened(1, {{595, 842}}), elsewhere));
    // The value of a freshly reset bridge, so neither of the two opens got through.
    EXPECT_EQ(bridge().file_status(), "no file");
    EXPECT_EQ(state->current_generation, 0u);
}

// Render results come from service threads, while models and bridge belong to the UI thread. The
// callback therefore only posts, and the events are handled in the order they were sent.
TEST_F(Apply, TheCallbackPostsFromServiceThreadsToTheUiThread)
{
    auto callback = render_callback(test::context_for(state));
    std::thread service([&] {
        callback(opened(1, {{595, 842}, {595, 842}}));
        callback(page_image(thumbnail_key(0), 1, 0));
        callback(page_image(thumbnail_key(1), 1, 1));
    });
    // Once joined, all three events have been sent, so the untouched page count below shows
    // waiting and not a late sender.
    service.join();
    EXPECT_EQ(bridge().page_count(), 0);  // nothing happens until the loop runs
    // Both pictures belong to generation 1 and count only after the open has been handled, so
    // reaching 2 also shows that the order was kept.
    ASSERT_TRUE(test::pump_until([&] { return state->thumbnails_done == 2; }));
    EXPECT_EQ(bridge().page_count(), 2);
}

// Events sent together reach the UI thread as one posted call: no other
// posted call (and so no frame or timer in between) runs between the opened
// document and the last of its first screen's pictures.
TEST_F(Apply, EventsSentTogetherAreTakenInWithNothingBetween)
{
    struct Watch : QObject {
        std::function<void()> seen;
        // A filter on the application object sees the events of other objects too, hence the check
        // of the target. Returning false lets each event go on to its receiver.
        bool eventFilter(QObject* target, QEvent* event) override
        {
            if (target == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
                seen();
            return false;
        }
    } watch;
    std::vector<std::pair<int, std::int64_t>> at_each;  // page count and pictures done, as each call starts
    // Runs before the call is delivered, so each entry is the state that the calls before it left
    // behind.
    watch.seen = [&] { at_each.emplace_back(bridge().page_count(), state->thumbnails_done); };
    QCoreApplication::instance()->installEventFilter(&watch);

    auto together = render_callback_together(test::context_for(state));
    std::thread service([&] {
        std::vector<RenderEvent> events;
        events.push_back(opened(1, std::vector<PageSize>(600, {595, 842})));
        for (std::uint32_t p = 0; p < 10; ++p)
            events.push_back(page_image(thumbnail_key(p), 1, p));
        together(std::move(events));
    });
    service.join();
    EXPECT_EQ(bridge().page_count(), 0);  // nothing happens until the loop runs
    // Waits for the rows as well as the pictures, because the fill of 600 pages may go on in turns
    // after the shared call.
    ASSERT_TRUE(test::pump_until([&] { return state->thumbnails_done == 10 && bridge().document_complete(); }));
    QCoreApplication::instance()->removeEventFilter(&watch);
    EXPECT_TRUE(lines->has("first 10 thumbnails rendered"));
    // Every call started before the document or after its tenth picture.
    ASSERT_FALSE(at_each.empty());
    // Only two states may be seen, nothing at all or all 600 pages with ten pictures. An entry
    // such as 600 and 3 would mean that another call ran in between.
    for (const auto& [pages, done] : at_each)
        EXPECT_TRUE((pages == 0 && done == 0) || (pages == 600 && done == 10)) << pages << " " << done;
    for (std::uint32_t p = 0; p < 10; ++p)
        EXPECT_EQ(row(static_cast<int>(p)).value("version").toInt(), 1) << p;
}

TEST_F(Apply, PlacedPagesTakeThumbnailsUntilTheirOwnRenderArrives)
{
    qm::ui::RowModel slide0({QM_CANVAS_PAGE_ROW_FIELDS});
    qm::ui::RowModel slide1({QM_CANVAS_PAGE_ROW_FIELDS});
    // Slide 0 shows pages 0 and 1 and slide 1 shows page 0 again, so one thumbnail of page 0
    // concerns a row on each slide.
    slide0.set_rows({{{"id", 11}, {"page", 0}, {"ready", 0}, {"version", 0}},
                     {{"id", 12}, {"page", 1}, {"ready", 0}, {"version", 0}}});
    slide1.set_rows({{{"id", 21}, {"page", 0}, {"ready", 0}, {"version", 0}}});
    state->editing.canvas_row_models = [&] { return std::vector<qm::ui::RowModel*>{&slide0, &slide1}; };
    apply(opened(1, {{595, 842}, {595, 842}}));

    // The key names the slide and the placed page's id, here slide 1 and id 21, not the row or the
    // page number.
    apply(page_image(placed_page_key(1, 21), 1, 0, 64, 90, 77));
    EXPECT_EQ(slide1.value(0, "version").toInt(), 1);
    EXPECT_EQ(slide1.value(0, "ready").toInt(), 1);  // the row holds its picture now
    EXPECT_EQ(slide1.value(0, "image").value<QImage>().width(), 64);

    apply(page_image(thumbnail_key(0), 1, 0, 200, 283, 5));
    EXPECT_EQ(slide0.value(0, "image").value<QImage>().width(), 200);  // no render yet: the thumbnail
    EXPECT_EQ(slide0.value(0, "version").toInt(), 0);
    EXPECT_EQ(slide0.value(0, "ready").toInt(), 0);  // still waiting for its own render
    EXPECT_EQ(slide1.value(0, "image").value<QImage>().width(), 64);  // keeps its render
    // This row shows page 1, for which nothing has been delivered.
    EXPECT_TRUE(slide0.value(1, "image").value<QImage>().isNull());

    // A render for a slide or a placed page that is not there is dropped.
    apply(page_image(placed_page_key(5, 11), 1, 0));
    apply(page_image(placed_page_key(0, 99), 1, 0));
    EXPECT_EQ(slide0.value(0, "version").toInt(), 0);
    // A second render of the same size shows the cached image.
    apply(page_image(placed_page_key(1, 21), 1, 0, 64, 90, 1));
    // The version still goes up, so the delivery itself was accepted although the picture stayed
    // the same.
    EXPECT_EQ(slide1.value(0, "version").toInt(), 2);
    // Red 77 is the first render; the second was sent with shade 1 at the same 64 by 90, and its
    // pixels are not used.
    EXPECT_EQ(slide1.value(0, "image").value<QImage>().pixelColor(0, 0).red(), 77);
}

// Copies of a page at one size share a single request, and its answer has to reach every row that
// waits on it and no other.
TEST_F(Apply, CopiesThatFollowAnotherRowsRequestTakeItsPicture)
{
    // Rows 11..13 show one page at one size: only row 11's request went out.
    qm::ui::RowModel slide0({QM_CANVAS_PAGE_ROW_FIELDS});
    qm::ui::RowModel slide1({QM_CANVAS_PAGE_ROW_FIELDS});
    slide0.set_rows({{{"id", 11}, {"page", 0}, {"ready", 0}, {"version", 0}},
                     {{"id", 12}, {"page", 0}, {"ready", 0}, {"version", 0}},
                     {{"id", 13}, {"page", 0}, {"ready", 0}, {"version", 0}},
                     {{"id", 14}, {"page", 0}, {"ready", 0}, {"version", 0}}});
    // Has the id of a copy on slide 0 but sits on slide 1, so it shows that an id is looked up
    // within its slide.
    slide1.set_rows({{{"id", 12}, {"page", 0}, {"ready", 0}, {"version", 0}}});
    state->editing.canvas_row_models = [&] { return std::vector<qm::ui::RowModel*>{&slide0, &slide1}; };
    apply(opened(1, {{595, 842}}));
    auto& shared = qm::shell::editor_state().shared_requests;
    // The table belongs to the editor state and may hold requests of earlier tests, which these
    // could join instead of starting their own.
    shared.clear();
    SharedRequests::Batch batch;
    // admit() answers true only for id 11, whose request has to be sent; 12 and 13 are recorded as
    // waiting for it. Id 14 is left out on purpose.
    for (const std::uint32_t id : {11u, 12u, 13u})
        EXPECT_EQ(shared.admit({0, 300, 428, placed_page_key(0, id), 1}, batch), id == 11u);

    // The strip's picture reaches every waiting copy, and the render the
    // copies that follow its request, each in one change of the model: a
    // change per row made a view of thousands of copies walk all its items
    // for each.
    QSignalSpy changes(&slide0, &QAbstractItemModel::dataChanged);
    // The thumbnail goes by page and so reaches all four rows, id 14 included, unlike the render
    // below.
    apply(page_image(thumbnail_key(0), 1, 0, 200, 283, 5));
    EXPECT_EQ(changes.count(), 1);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(slide0.value(r, "image").value<QImage>().width(), 200) << r;
    changes.clear();
    // Answers id 11 only, and rows 12 and 13 get the picture through the shared request. Its
    // height of 425 differs from the 428 asked for, which must not break the match.
    apply(page_image(placed_page_key(0, 11), 1, 0, 300, 425, 90));
    EXPECT_EQ(changes.count(), 1);
    const struct {
        const qm::ui::RowModel* model;
        int row;
        // Also the expected value of ready: a row is ready here exactly if it got the render. The
        // last two entries, id 14 and the row on slide 1, must stay at 0.
        int version;
    } rows[] = {{&slide0, 0, 1}, {&slide0, 1, 1}, {&slide0, 2, 1}, {&slide0, 3, 0}, {&slide1, 0, 0}};
    const QImage shown = slide0.value(0, "image").value<QImage>();
    ASSERT_EQ(shown.width(), 300);
    for (const auto& r : rows) {
        EXPECT_EQ(r.model->value(r.row, "version").toInt(), r.version) << r.row;
        EXPECT_EQ(r.model->value(r.row, "ready").toInt(), r.version) << r.row;
        // One picture for every copy, not one each.
        if (r.version == 1) {
            EXPECT_EQ(r.model->value(r.row, "image").value<QImage>().cacheKey(), shown.cacheKey()) << r.row;
        }
    }
    shared.clear();
}

// A handler that holds up the UI thread is to be named in the log with its duration. The manual
// clock makes that duration exact.
TEST_F(Apply, SlowHandlersAreReported)
{
    auto clock = std::make_shared<qm::platform::ManualClock>();
    state->clock = clock;
    state->t0 = clock->now();
    // The thumbnail request is made from within the handling of the open, so moving the clock on
    // here makes the open itself look slow.
    test::window().on_request_thumbnails([clock] { clock->advance(std::chrono::microseconds(9'250)); });
    apply(opened(1, {{595, 842}}));
    // The 9,250 microseconds appear as 9 whole milliseconds since the start and as a duration with
    // one decimal, 9.2.
    EXPECT_TRUE(lines->has("[ui-slow] t=9ms dur=9.2ms opened"));
    // Exactly 8 ms is not reported yet, so the count below stays at the one line of the first
    // open.
    test::window().on_request_thumbnails([clock] { clock->advance(std::chrono::microseconds(8'000)); });
    apply(opened(2, {{595, 842}}));
    EXPECT_EQ(lines->count("[ui-slow]"), 1u);
}

// The same batch settings go through two opens, and the delays asked of the timer show what each
// of them planned.
TEST_F(Apply, BatchExportEveryOpenProbeOnlyTheFirst)
{
    std::vector<std::int64_t> delays;
    state->batch.entries = [] { return std::vector<std::string>{"pdf=/out/a.pdf"}; };
    state->batch.run_entry = [](const std::string&) {};
    state->batch.probe_configured = [] { return true; };
    state->batch.probe_runner = [] {};
    auto config = qm::platform::Config::from_map({});
    state->batch.config = &config;
    // Records the delay and drops the function, so nothing planned ever runs and the test need not
    // wait ten seconds.
    state->batch.single_shot = [&](std::chrono::milliseconds d, std::function<void()>) { delays.push_back(d.count()); };
    apply(opened(1, {{595, 842}}));
    apply(opened(2, {{595, 842}}));
    // The first open plans the export at 10 s and the probe at 12 s; the second plans the export
    // alone.
    EXPECT_EQ(delays, (std::vector<std::int64_t>{10'000, 12'000, 10'000}));
    // Taken from the entry `pdf=/out/a.pdf` during the open itself, since the planned functions
    // never ran.
    EXPECT_EQ(config.get("QM_TEST_EXPORT_PDF"), "/out/a.pdf");
}

TEST_F(Apply, PreviewLabelsAspectAndSequence)
{
    apply(opened(1, {{842, 595}, {595, 842}}));
    const auto ui = ui_target(test::window());
    // An old picture and an old request are put in place so that the checks below can show the
    // change of page clearing both.
    bridge().set_preview_image(QImage(4, 4, QImage::Format_RGBA8888));
    state->last_preview_request = std::pair<std::uint32_t, std::uint32_t>{0, 800};
    handle_page_labels(ui, *state, 0);
    EXPECT_EQ(bridge().preview_title(), "Trang 1 · P01 plan.pdf");
    // The first page lies on its side, so the aspect is above one: 842 / 595 is about 1.415.
    EXPECT_NEAR(bridge().page_aspect(), 842.0 / 595.0, 1e-6);
    EXPECT_EQ(state->preview_page_seq, 2u);
    // Had the old request been kept, a new one of the same page and width could be taken for a
    // repeat.
    EXPECT_FALSE(state->last_preview_request.has_value());
    EXPECT_TRUE(bridge().preview_image().isNull());
    EXPECT_EQ(preview_requests, 1);
    qm::i18n::set_english_ui(true);
    // Page 7 does not exist in this document of two pages, so the title has just the number,
    // counted from one, and the aspect falls back to 1.414.
    handle_page_labels(ui, *state, 7);
    EXPECT_EQ(bridge().preview_title(), "PDF page 8");
    EXPECT_DOUBLE_EQ(bridge().page_aspect(), 1.414);
    qm::i18n::set_english_ui(false);
}

TEST_F(Apply, UsedPageFlagsFollowTheCurrentSlide)
{
    qm::core::Project project;
    project.slides.resize(2);
    qm::core::PlacedPage placed;
    placed.id = 1;
    placed.page = 1;
    // Page 1 is placed on the second slide only, so the counts differ between the slides.
    project.slides[1].items = {placed};
    state->editing.project = [&] { return &project; };
    apply(opened(1, {{595, 842}, {595, 842}, {595, 842}}));
    // Slide 0 is current during the open and has nothing on it, so the page used on slide 1 does
    // not count.
    EXPECT_EQ(bridge().page_use_counts()->values(), (QVariantList{0, 0, 0}));
    test::window().nav().set_current_slide(1);
    // The test changes the slide directly and then asks for the new counts itself, as nothing else
    // is relied on to do it.
    mark_used_source_pages(ui_target(test::window()), *state);
    EXPECT_EQ(bridge().page_use_counts()->values(), (QVariantList{0, 1, 0}));
    // Put back because the window and its navigation are shared with the tests that follow.
    test::window().nav().set_current_slide(0);
}

TEST_F(Apply, StripHoverSetsThePoolsPriorityPage)
{
    const auto ui = ui_target(test::window());
    state->page_strip_width = [](const UiTarget&) { return 800.0; };
    // The offset is negative when the strip is scrolled on: 1000 along at a width of 800 gives
    // page 8.
    EXPECT_EQ(handle_page_strip_hover(ui, *state, -1000), 8u);
    EXPECT_EQ(qm::render::thumb_priority_page().load(), 8u);
    // The second half goes through the window's own callback, which shows that the installed
    // handler reaches the same code. Offset 0 gives page 2, not the first card.
    install_result_handlers(test::window(), state);
    test::window().invoke_page_strip_hover(0);
    EXPECT_EQ(qm::render::thumb_priority_page().load(), 2u);
}

TEST_F(Apply, FirstScreenIsTheCardsTheStripShowsAtItsWidthAndAtLeastTen)
{
    const auto ui = ui_target(test::window());
    // Widths up to 1440 stay at the minimum of ten, 1680 gives 11 and 2016 gives 13. A strip
    // without a width yet, or with a negative one, also counts as ten.
    for (const auto& [width, cards] : std::vector<std::pair<double, std::uint32_t>>{
             {1120.0, 10u}, {1440.0, 10u}, {1680.0, 11u}, {2016.0, 13u}, {0.0, 10u}, {-5.0, 10u}}) {
        state->page_strip_width = [width](const UiTarget&) { return width; };
        publish_first_screen(ui, *state);
        EXPECT_EQ(qm::render::thumb_first_screen_pages().load(), cards) << width;
    }
    // The value is shared by the whole process, so it is put back to zero for the tests that
    // follow.
    qm::render::thumb_first_screen_pages().store(0);
}

TEST_F(Apply, ThumbnailRequestsGoNearestThePointedPageFirstAChunkPerTurn)
{
    // The test holds the receiving end and plays the render service, so it sees the requests in
    // the order they were sent.
    auto [sender, receiver] = qm::render::make_channel<qm::render::RenderRequest>();
    auto& editor = qm::shell::editor_state();
    // Other tests run without a service; one left behind here would be overwritten and then reset
    // at the end.
    ASSERT_FALSE(editor.render.has_value());
    editor.render = qm::render::RenderService{std::move(sender),
                                              std::make_shared<std::atomic<std::uint64_t>>(3), nullptr};
    // Takes what is waiting without blocking. std::get throws if a request is of another kind, so
    // that would fail the test too.
    const auto received = [&receiver] {
        std::vector<std::uint32_t> pages;
        while (auto r = receiver.try_receive())
            pages.push_back(std::get<qm::render::request::PageImage>(*r).page);
        return pages;
    };
    bridge().set_page_count(2500);
    qm::render::thumb_priority_page().store(100);
    handle_request_all_thumbnails(ui_target(test::window()));
    // The first chunk at once, in the order of the distance to page 100.
    auto pages = received();
    ASSERT_EQ(pages.size(), thumbnail_request_chunk);
    // Distances 0, 1, 1 and 2: of two pages equally far away the lower one goes first, so 99 comes
    // before 101.
    EXPECT_EQ(std::vector<std::uint32_t>(pages.begin(), pages.begin() + 4), (std::vector<std::uint32_t>{100, 99, 101, 98}));
    // The rest in later turns: every page once.
    ASSERT_TRUE(test::pump_until([&] {
        auto more = received();
        pages.insert(pages.end(), more.begin(), more.end());
        return pages.size() >= 2500;
    }));
    // Sorted, equal pages would lie side by side. With at least 2500 entries, no repeats and 2499
    // as the highest, each page was asked for exactly once.
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(std::adjacent_find(pages.begin(), pages.end()), pages.end());
    EXPECT_EQ(pages.back(), 2499u);

    // A newer document asked for in between: the older requests stop.
    handle_request_all_thumbnails(ui_target(test::window()));
    EXPECT_EQ(received().size(), thumbnail_request_chunk);
    // Stands for a newer document. The chunks still to come belong to generation 3 and must find
    // that out before they send anything.
    editor.render->generation_counter->store(4);
    // Gives the remaining chunks the chance to run; without the check of the generation they would
    // show up in the channel here.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(received().empty());
    // The editor state outlives the test, and a service left in it would have no one at the
    // receiving end.
    editor.render.reset();
    qm::render::thumb_priority_page().store(0);
}

} // namespace
