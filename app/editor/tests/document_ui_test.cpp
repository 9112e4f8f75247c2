// A whole editing session on a real document: the real rendering service,
// the real bridge and the handlers wired as the program wires them.
#include "editor_support.hpp"

#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/render/service.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/handlers.hpp"

#include <QQuickWindow>
#include <QThread>

namespace fs = std::filesystem;

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;

// Each test runs in a directory of its own with a started render service, whose results come back
// through a callback tied to this thread, the window and the shared results. A test calls open()
// first, which writes a PDF there and waits for its thumbnails, then edits through the window and
// pumps until slide_rendered() sees the pictures in the rows.
class Document : public EditorCase {
protected:
    void SetUp() override
    {
        // The base comes first: the window, the results and the state used below are its own.
        EditorCase::SetUp();
        dir = test_tmp() / "editor-document" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Emptied as well as created, so that no thumbnail kept by an earlier run can stand in for
        // a fresh render.
        fs::remove_all(dir);
        fs::create_directories(dir);
        qm::pdf::sources_set(std::nullopt);
        qm::render::RenderServiceOptions options;
        options.log = [](std::string_view) {};
        options.thumb_cache = qm::render::make_thumb_cache(dir / "cache" / "Quillmere_thumbs");
        // The QPointer turns null once the window is destroyed, so a callback that outlives it
        // holds no dangling pointer.
        qm::results::CallbackContext context{QThread::currentThread(), QPointer<QQuickWindow>(&window().window()),
                                             results};
        state().render = qm::render::start_render_service(qm::results::render_callback(context), options);
        qm::results::install_result_handlers(window(), results);
    }
    void TearDown() override
    {
        EditorCase::TearDown();
        // The sources outlive a fixture, so they are reset on both sides of a test.
        qm::pdf::sources_set(std::nullopt);
    }
    void open(int pages)
    {
        const fs::path pdf = dir / "set.pdf";
        ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(pages, qm::fixtures::a4_landscape)));
        qm::results::open_pdf(pdf);
        // The later picture comparisons rely on the thumbnails, so the wait lasts until as many
        // are done as there are pages.
        ASSERT_TRUE(pump_until([&] { return results->thumbnails_done >= pages; }));
    }
    // True once each row has had at least one picture (version 1 or more) and is marked ready. A
    // slide without rows gives false, so a wait on an empty slide runs out instead of passing at
    // once.
    bool slide_rendered(std::size_t slide)
    {
        auto& m = rows(slide);
        for (int r = 0; r < m.count(); ++r)
            if (m.value(r, "version").toInt() < 1 || m.value(r, "ready").toInt() != 1)
                return false;
        return m.count() > 0;
    }
    fs::path dir;
};

TEST_F(Document, APlacedPagesPictureReachesItsRow)
{
    open(3);
    // Drops what opening the document sent, which leaves only the placement's request to count.
    sent.clear();
    window().invoke_place_pdf_page(1);
    const auto requests = take_page_requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(pump_until([&] { return slide_rendered(0); }));
    const QImage image = rows(0).value(0, "image").value<QImage>();
    EXPECT_EQ(static_cast<std::uint32_t>(image.width()), requests[0].width);
}

TEST_F(Document, CopiesOfAPageAtOneSizeShareOneRenderAndEachShowsIt)
{
    open(3);
    // Three copies of page 1 at one size, one at another, and page 2.
    const struct {
        std::uint32_t page;
        float w;
    } placed[] = {{1, 20}, {1, 20}, {1, 20}, {1, 40}, {2, 20}};
    // The items go straight into the project, past the window's handlers, so no rows or requests
    // exist until rebuild_slide_view runs.
    auto& slide = project().slides.at(0);
    slide.items.clear();
    std::uint64_t id = 100;
    for (const auto& p : placed) {
        core::PlacedPage item;
        item.id = ++id;
        item.page = p.page;
        item.w = p.w;
        item.x = static_cast<float>(id - 100) * 5;
        item.aspect = 842.0f / 595.0f;
        slide.items.push_back(item);
    }
    sent.clear();
    rebuild_slide_view(ui(), *ed, 0);
    const auto requests = take_page_requests();
    ASSERT_EQ(requests.size(), 3u);  // one per distinct page and size
    // Row to request, in order of first use: rows 0 to 2 share request 0, the wider copy in row 3
    // has request 1, and page 2 in row 4 has request 2.
    const std::size_t request_of[] = {0, 0, 0, 1, 2};
    // A null QImage has width 0, so a row without a picture cannot match its request.
    const auto width = [&](int r) { return rows(0).value(r, "image").value<QImage>().width(); };
    // Every row comes to show the picture of its own size.
    ASSERT_TRUE(pump_until([&] {
        for (int r = 0; r < 5; ++r)
            if (static_cast<std::uint32_t>(width(r)) != requests[request_of[r]].width)
                return false;
        return slide_rendered(0);
    }));
    // The copies show one picture, not one each.
    const QImage first = rows(0).value(0, "image").value<QImage>();
    // Copies of a QImage keep its cache key while they share its pixels; three separate renders
    // would give three keys.
    for (int r = 1; r < 3; ++r)
        EXPECT_EQ(rows(0).value(r, "image").value<QImage>().cacheKey(), first.cacheKey()) << r;
    // Were the two widths equal, the wait above could not tell the size 40 picture from the size
    // 20 one.
    EXPECT_NE(requests[1].width, requests[0].width);
}

TEST_F(Document, AnEditingSessionEndsWithPicturesWhereTheyAreShown)
{
    open(37);
    window().invoke_place_pdf_page(0, 10, 10);
    window().invoke_place_pdf_page(5, 10, 10);
    window().invoke_place_pdf_page(9, 10, 10);
    const int cropped = core::ui_id(project().slides[0].items[1].id);
    // Start and end bracket the crop, which has to count as a single undo step below.
    window().invoke_drag_start(cropped);
    window().invoke_crop_drag(cropped, 7, -4, -3);
    window().invoke_drag_end();
    window().invoke_add_slide();
    window().invoke_slide_action(QStringLiteral("duplicate"), 0);
    // Going back to slide 0 leaves the copy, the slide whose pictures are released further down.
    // The move itself adds no undo step.
    nav().slide_nav_go_to(0, -1);

    ASSERT_EQ(project().slides.size(), 3u);
    EXPECT_EQ(state().history.undo.size(), 6u);  // three placements, a crop, an added and a copied slide
    EXPECT_GT(project().slides[0].items[1].crop.right, 0.0f);
    // Slide 0 and the slide left (the copy, slide 1) get their pictures.
    ASSERT_TRUE(pump_until([&] { return slide_rendered(0) && slide_rendered(1); }));
    // Slide 1 still holds its rendered pictures here; once the timers have run, its rows must be
    // back to not ready, showing the thumbnails of their pages.
    run_timers();
    EXPECT_TRUE(slide_rendered(0));
    for (std::size_t s = 1; s < 3; ++s) {
        auto& m = rows(s);
        for (int r = 0; r < m.count(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(m.value(r, "ready").toInt(), 0);
            const int page = m.value(r, "page").toInt();
            // Equal keys mean the row shares the thumbnail's pixels and holds no picture of its
            // own.
            EXPECT_EQ(m.value(r, "image").value<QImage>().cacheKey(),
                      bridge().pdf_page_rows()->value(page, "image").value<QImage>().cacheKey());
        }
    }
    EXPECT_EQ(bridge().page_rows_a(), page_model(0));
}

} // namespace
