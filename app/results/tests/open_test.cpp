// Opening fixture PDFs through the real rendering service into the real bridge.
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/service.hpp"
#include "qm/render/signature.hpp"
#include "qm/render/thumb_cache.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/ui/row_model.hpp"
#include "ui_support.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace qm::results;
namespace test = qm::results::test;

// Gives the running test an empty directory under its own name, so thumbnails cached by an earlier
// run can't be found again. It needs a current test, as current_test_info() is null outside one.
fs::path case_dir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path dir = test::test_tmp() / "results-open" / info->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs each case against a live render service. open_pdf starts the work, the service's callback
// carries results into the state and the bridge, and the test pumps until they show. The bridge,
// the sources and the editor state outlive a case, so they are reset around each one.
class Open : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::reset_bridge();
        qm::pdf::sources_set(std::nullopt);
        lines = std::make_shared<test::Lines>();
        state = test::recording_state(lines);
        auto& editor = qm::shell::editor_state();
        // A service left running would be overwritten below without being stopped, so SetUp ends
        // here instead.
        ASSERT_FALSE(editor.render.has_value());
        // The thumbnail cache of this case only, so every open is a cold one.
        qm::render::RenderServiceOptions options;
        // The lambda owns a share of the sink, so a late log line still has somewhere to go. The
        // lock keeps an append from clashing with other users of the list that take the same
        // mutex.
        options.log = [lines = service_lines](std::string_view line) {
            std::lock_guard lock(lines->mutex);
            lines->lines.emplace_back(line);
        };
        options.thumb_cache = thumb_cache;
        // The callback is built from the state, so the state must exist before the service starts.
        editor.render = qm::render::start_render_service(render_callback(test::context_for(state)), options);
        install_result_handlers(test::window(), state);
    }
    // GoogleTest calls this even when SetUp failed, hence the check for a service. It is stopped
    // before the handle is dropped.
    void TearDown() override
    {
        auto& editor = qm::shell::editor_state();
        if (editor.render)
            qm::render::stop_render_service(*editor.render);
        editor.render.reset();
        qm::pdf::sources_set(std::nullopt);
    }
    qm::ui::AppBridge& bridge() { return test::window().bridge(); }

    // A row without a picture reads as a null QImage, which is how the tests tell that a picture
    // was let go.
    QImage picture(int page) { return bridge().pdf_page_rows()->value(page, QStringLiteral("image")).value<QImage>(); }
    int version(int page) { return bridge().pdf_page_rows()->value(page, QStringLiteral("version")).toInt(); }

    // Must stay above thumb_cache, whose initialiser uses it: members are set up in the order they
    // are declared.
    fs::path dir = case_dir();
    qm::render::ThumbCache thumb_cache = qm::render::make_thumb_cache(dir / "cache" / "Quillmere_thumbs");
    std::shared_ptr<test::Lines> lines;
    // Kept apart from lines, so renders counted in the service's log don't mix with what the state
    // records. It is created here because SetUp already captures it.
    std::shared_ptr<test::Lines> service_lines = std::make_shared<test::Lines>();
    std::shared_ptr<ResultsState> state;
};

TEST_F(Open, AFixtureFillsTheBridgeAndEveryThumbnailArrives)
{
    const fs::path pdf = dir / "drawing set-3.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(7, qm::fixtures::letter)));
    open_pdf(pdf);
    ASSERT_TRUE(test::pump_until([&] { return state->thumbnails_done >= 7; })) << state->thumbnails_done;

    auto& b = bridge();
    // The name shown drops the "-3" that the file on disk carries.
    EXPECT_EQ(b.file_status(), "drawing set.pdf");
    EXPECT_EQ(b.page_count(), 7);
    ASSERT_EQ(b.page_aspects()->count(), 7);
    // The aspect is width over height, about 0.7727 for Letter, read from the last page.
    EXPECT_NEAR(b.page_aspects()->get(6).toDouble(), 612.0 / 792.0, 1e-4);
    // 612 × 792 points at 25.4 / 72 mm each give 215.9 × 279.4, rounded to 216 × 279.
    EXPECT_EQ(b.page_size_label(), "Letter · 216 × 279 mm");
    EXPECT_EQ(b.source_rows()->values(), QVariantList{QStringLiteral("drawing set.pdf")});
    EXPECT_EQ(b.page_use_counts()->count(), 7);
    const auto* rows = b.pdf_page_rows();
    ASSERT_EQ(rows->count(), 7);
    for (int p = 0; p < 7; ++p) {
        const QImage thumb = rows->value(p, QStringLiteral("thumbnail")).value<QImage>();
        EXPECT_EQ(thumb.width(), 200) << p;
        EXPECT_EQ(thumb.height(), 259) << p;  // 200 × 792 / 612
        EXPECT_GE(rows->value(p, QStringLiteral("version")).toInt(), 1) << p;
        EXPECT_EQ(rows->value(p, QStringLiteral("title")).toString(), "drawing set.pdf");
    }
    // The thumbnail request also updated the zoom read-out: stage against output width.
    const double stage = test::window().window().property("canvas_width").toDouble();
    EXPECT_EQ(b.zoom_percent(), qm::render::zoom_percent(static_cast<float>(stage), b.output_width()));
    EXPECT_TRUE(lines->has("doc opened: 7 pages"));
    EXPECT_TRUE(lines->has("all thumbnails rendered (done=7 of 7)"));
}

TEST_F(Open, MixedSizesArriveAfterTheOpen)
{
    const fs::path pdf = dir / "mixed.pdf";
    const std::vector<qm::fixtures::PageSize> sizes{qm::fixtures::a4, qm::fixtures::a4, qm::fixtures::a4_landscape};
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(sizes)));
    open_pdf(pdf);
    // Waits for the label itself, since the landscape third page is what turns it from plain A4
    // into the mixed text.
    ASSERT_TRUE(test::pump_until([&] { return bridge().page_size_label() == "A4 · nhiều khổ"; }))
        << bridge().page_size_label().toStdString();
    // About 1.415; a value above 1 shows that the landscape page kept its own size.
    EXPECT_NEAR(bridge().page_aspects()->get(2).toDouble(), 842.0 / 595.0, 1e-4);
}

TEST_F(Open, APasswordFixtureAndABrokenFileGiveTheirTexts)
{
    const fs::path locked = dir / "locked.pdf";
    const fs::path broken = dir / "broken.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(locked, qm::fixtures::user_password_encrypted(2)));
    ASSERT_TRUE(qm::fixtures::write_pdf(broken, qm::fixtures::garbage()));

    open_pdf(locked);
    // The wait ends at the first status other than the initial one.
    ASSERT_TRUE(test::pump_until([&] { return bridge().file_status() != "no file"; }));
    EXPECT_EQ(bridge().file_status(), "open failed — password");

    open_pdf(broken);
    // The status already differs from "no file" after the locked file, so this wait must name the
    // exact text or it would end at once.
    ASSERT_TRUE(test::pump_until([&] { return bridge().file_status() == "open failed — see console"; }))
        << bridge().file_status().toStdString();
    EXPECT_EQ(bridge().page_count(), 0);
    EXPECT_TRUE(lines->has("[render] open failed: nạp tài liệu thất bại"));
}

TEST_F(Open, ResultsOfAReplacedDocumentNeverReachItsSuccessor)
{
    const fs::path first = dir / "first.pdf";
    const fs::path second = dir / "second.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(first, qm::fixtures::pages(12)));
    ASSERT_TRUE(qm::fixtures::write_pdf(second, qm::fixtures::pages(3, qm::fixtures::letter)));
    open_pdf(first);
    // One thumbnail of twelve is enough to go on, so the second open can come while renders of the
    // first are still under way.
    ASSERT_TRUE(test::pump_until([&] { return state->thumbnails_done >= 1; }));
    open_pdf(second);
    // The thumbnail count could reach 3 through the first document alone; the page count shows
    // that the second has taken over.
    ASSERT_TRUE(test::pump_until([&] { return bridge().page_count() == 3 && state->thumbnails_done >= 3; }));
    EXPECT_EQ(state->current_generation, 2u);
    // Exactly 3: a late result of the first document counted here would push it higher.
    EXPECT_EQ(state->thumbnails_done, 3);
    // Height 259 marks a Letter page. The first document's default pages would give 283 at the
    // same width, so a stray picture would show.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(bridge().pdf_page_rows()->value(p, QStringLiteral("thumbnail")).value<QImage>().height(), 259);
}

TEST_F(Open, APictureLetGoComesBackFromTheDiskCacheWithoutARenderAndIsDrawnWhenTheDiskLostIt)
{
    const fs::path pdf = dir / "long.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(40)));
    open_pdf(pdf);
    const auto sig = qm::render::document_signature(pdf.string());
    const auto on_disk = [&](std::uint32_t page) { return qm::render::thumb_cache_entry_valid(thumb_cache, sig, page, 200); };
    // Waits for the disk entries as well as the count, because the later steps rely on each page
    // having a valid file.
    ASSERT_TRUE(test::pump_until([&] {
        if (state->thumbnails_done < 40)
            return false;
        for (std::uint32_t p = 0; p < 40; ++p)
            if (!on_disk(p))
                return false;
        return true;
    })) << state->thumbnails_done;
    const auto ui = ui_target(test::window());
    ASSERT_FALSE(picture(10).isNull());
    ASSERT_FALSE(picture(12).isNull());

    // The strip far from pages 10 and 12, nothing kept beyond what is near it.
    state->thumbs.budget_bytes = 0;
    // After the move to 33, page 28 is 5 before the strip and stays, while page 24 is 9 before it
    // and goes.
    note_strip_cards(ui, *state, 30, 5);
    note_strip_cards(ui, *state, 33, 5);
    EXPECT_TRUE(picture(10).isNull());
    EXPECT_TRUE(picture(12).isNull());
    // Letting a picture go leaves the version alone; only its return raises it, to 2 further down.
    EXPECT_EQ(version(10), 1);
    EXPECT_FALSE(picture(0).isNull());   // the empty slide's fan shows it
    EXPECT_FALSE(picture(28).isNull());  // near the strip
    EXPECT_TRUE(picture(24).isNull());

    // Page 12's disk copy is gone: it is drawn again; page 10 is read back.
    ASSERT_TRUE(fs::remove(qm::render::thumb_cache_page_path(thumb_cache, sig, 12, 200)));
    // Counted before the strip moves back, so that any increase comes from the return. One render
    // of page 10 so far is the starting point.
    const std::size_t drawn_10 = service_lines->count("[render] page 10 @ 200px");
    const std::size_t drawn_12 = service_lines->count("[render] page 12 @ 200px");
    ASSERT_EQ(drawn_10, 1u);
    note_strip_cards(ui, *state, 8, 5);
    note_strip_cards(ui, *state, 9, 5);
    // Both pictures come back asynchronously, from different sources, so neither may be assumed to
    // arrive first.
    ASSERT_TRUE(test::pump_until([&] { return !picture(10).isNull() && !picture(12).isNull(); }));
    EXPECT_EQ(picture(10).height(), 283);  // 200 x 842 / 595
    EXPECT_EQ(version(10), 2);
    // An unchanged count shows that page 10 was read from disk, while page 12 gains exactly one
    // render.
    EXPECT_EQ(service_lines->count("[render] page 10 @ 200px"), drawn_10);
    EXPECT_EQ(service_lines->count("[render] page 12 @ 200px"), drawn_12 + 1);
    // The new render of page 12 was also written back, replacing the file removed above.
    EXPECT_TRUE(on_disk(12));
    // The same thumbnails back: the progress counts each page once.
    EXPECT_EQ(state->thumbnails_done, 40);
    EXPECT_EQ(lines->count("all thumbnails rendered"), 1u);
    // Where the strip was last is let go in turn.
    EXPECT_TRUE(picture(33).isNull());
    EXPECT_FALSE(picture(1).isNull());
}

} // namespace
