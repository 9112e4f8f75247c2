/*
 * Asks the render service for the pictures of the page preview: the whole page at the current
 * zoom, and a sharper region when the view calls for one. Each kind of request has its own
 * sequence number, which goes both into the request's key and into a shared newest value, so that
 * older answers can be told from the current one. Panning repeats the region decision but not the
 * page request.
 */
#include "qm/render/policy.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/service.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"

#include <QQuickWindow>

#include <cmath>
#include <fmt/format.h>

namespace qm::results {

namespace {

void send(render::RenderRequest request)
{
    // A stopped service drops the request without a word.
    if (const auto& service = shell::editor_state().render)
        render::send_render_request(*service, std::move(request));
}

std::uint64_t generation()
{
    // Without a service the generation is 0, which goes nowhere, because send drops the request
    // too.
    const auto& service = shell::editor_state().render;
    return service ? render::current_generation(*service) : 0;
}

} // namespace

void handle_request_preview_render(const UiTarget& ui, ResultsState& state)
{
    auto& bridge = *ui.bridge;
    const int page_index = bridge.preview_page();
    // A negative index means no page is being previewed.
    if (page_index < 0)
        return;
    const auto page = static_cast<std::uint32_t>(page_index);
    const QVariant row = bridge.page_aspects()->get(page_index);
    const float aspect = row.isValid() ? row.toFloat() : render::kDefaultPageAspect;
    const double ratio = ui.window ? ui.window->effectiveDevicePixelRatio() : 1.0;
    // Ratios of 1 or less, NaN and infinity all become 1, while 1.25 stays, so the picture is
    // never asked for below one pixel per unit.
    const double scale = std::isfinite(ratio) && ratio > 1.0 ? ratio : 1.0;

    const auto size = render::preview_page_size(bridge.preview_zoom(), scale, aspect);
    const std::pair<std::uint32_t, std::uint32_t> wanted{page, size.width};
    // Page 3 at width 800 asked for twice sends one request; another page or width sends a new
    // one. handle_page_labels clears this memory to force a request for a page shown again.
    if (state.last_preview_request != wanted) {
        state.last_preview_request = wanted;
        const std::uint32_t q = ++state.preview_page_seq;
        render::newest_viewer_page_seq().store(q);
        state.write(fmt::format("[viewer] t={}ms request seq={}", state.ms_since_start(), q));
        send(render::request::PageImage{.page = page,
                                        .width = size.width,
                                        .height = size.height + 4,
                                        .key = render::viewer_page_key(q),
                                        .generation = generation()});
    }

    render::PreviewView view;
    view.scale = scale;
    view.page_width = bridge.preview_page_width();
    view.view_width = bridge.preview_view_width();
    view.view_height = bridge.preview_view_height();
    view.pan_x = bridge.preview_pan_x();
    view.pan_y = bridge.preview_pan_y();
    view.aspect = aspect;
    // The region is judged against the width of the page picture just asked for, so size must be
    // worked out first.
    view.picture_width = size.width;
    const auto decision = render::preview_region(view);
    // Leaves before the sequence number is raised: the region image shown and a request on its way
    // both stay valid.
    if (std::holds_alternative<render::RegionOutOfView>(decision))
        return;
    // Raised even when no region is sent below, so that a late answer cannot fill the image
    // emptied there.
    const std::uint32_t r = ++state.preview_region_seq;
    // Stored before the send, so a region still on its way counts as stale.
    render::newest_viewer_region_seq().store(r);
    if (const auto* region = std::get_if<render::PreviewRegion>(&decision)) {
        send(render::request::Region{.page = page,
                                     .x0 = region->x0,
                                     .y0 = region->y0,
                                     .x1 = region->x1,
                                     .y1 = region->y1,
                                     .width = region->width,
                                     .height = region->height,
                                     .key = render::viewer_region_key(r),
                                     .generation = generation()});
    } else {
        bridge.set_preview_region_image(QImage());
    }
}

} // namespace qm::results
