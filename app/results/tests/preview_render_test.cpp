// request_preview_render on the real bridge: which pictures the page preview asks for.
#include "qm/render/protocol.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/ui/row_model.hpp"
#include "ui_support.hpp"

namespace {

using namespace qm::results;
namespace test = qm::results::test;

class PreviewRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::reset_bridge();
        lines = std::make_shared<test::Lines>();
        state = test::recording_state(lines);
        install_result_handlers(test::window(), state);
        auto& b = bridge();
        b.page_aspects()->set_values({1.414, 0.5});
        b.set_preview_page(0);
        b.set_preview_zoom(1.0);
        b.set_preview_page_width(1000);
        b.set_preview_view_width(1000);
        b.set_preview_view_height(800);
        b.set_preview_pan_x(0);
        b.set_preview_pan_y(0);
    }
    qm::ui::AppBridge& bridge() { return test::window().bridge(); }
    std::shared_ptr<test::Lines> lines;
    std::shared_ptr<ResultsState> state;
};

TEST_F(PreviewRender, ThePagePictureIsAskedForOncePerPageAndWidth)
{
    bridge().set_preview_region_image(QImage(4, 4, QImage::Format_RGBA8888));
    Q_EMIT bridge().request_preview_render();
    Q_EMIT bridge().request_preview_render();
    EXPECT_EQ(lines->count("request seq="), 1u);
    EXPECT_EQ(state->preview_page_seq, 2u);  // the first request carries 2
    EXPECT_EQ(qm::render::newest_viewer_page_seq().load(), 2u);
    ASSERT_TRUE(state->last_preview_request.has_value());
    EXPECT_EQ(state->last_preview_request->second, 1250u);
    // Shown 1000 px wide against a 1250 px picture: no region, and the old one goes.
    EXPECT_TRUE(bridge().preview_region_image().isNull());
    EXPECT_EQ(state->preview_region_seq, 3u);
    EXPECT_EQ(qm::render::newest_viewer_region_seq().load(), 3u);

    // Another zoom or another page asks again.
    bridge().set_preview_zoom(2.0);
    Q_EMIT bridge().request_preview_render();
    bridge().set_preview_page(1);
    Q_EMIT bridge().request_preview_render();
    EXPECT_EQ(lines->count("request seq="), 3u);
    EXPECT_EQ(state->last_preview_request->second, 1024u);  // a tall page: limited by its height
}

TEST_F(PreviewRender, ALargePageAsksForItsVisibleRegionEachTime)
{
    bridge().set_preview_page_width(4000);
    bridge().set_preview_view_width(2000);
    const QImage region(4, 4, QImage::Format_RGBA8888);
    bridge().set_preview_region_image(region);
    Q_EMIT bridge().request_preview_render();
    Q_EMIT bridge().request_preview_render();
    EXPECT_EQ(state->preview_region_seq, 3u);  // one region request per call
    EXPECT_FALSE(bridge().preview_region_image().isNull());
    // Panned out of view: no request and the last region stays.
    bridge().set_preview_pan_x(100000);
    Q_EMIT bridge().request_preview_render();
    EXPECT_EQ(state->preview_region_seq, 3u);
    EXPECT_FALSE(bridge().preview_region_image().isNull());
}

} // namespace
