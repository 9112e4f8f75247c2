/*
 * Decides what to ask the renderer for, how large and in which order, without drawing anything.
 * Sizes are worked out in floating point, and to_u32 and round_to_i32 turn the results into
 * integers with defined answers for NaN and out-of-range values. The request builders combine
 * those sizes with keys and generations, and SharedRequests then lets identical requests from
 * different keys share one picture. Only SharedRequests keeps state between calls;
 * should_refresh_for_width updates a value its caller owns.
 */
#include "qm/render/policy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::render {

// Casting a float outside the integer range is undefined, so those values are settled first. The
// limit is the largest float below 2^32; whatever is above it becomes the maximum. Fractions are
// cut off: 3.9 gives 3.
std::uint32_t to_u32(float value) {
    if (std::isnan(value) || value < 0) return 0;
    if (value > 4'294'967'040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The upper limit is the largest
// float below 2^31, while -2^31 is itself a float and can be cast.
std::int32_t round_to_i32(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    if (r > 2'147'483'520.0f) return std::numeric_limits<std::int32_t>::max();
    if (r < -2'147'483'648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The page is signed so that a negative number gets the default instead of wrapping to a huge
// index.
float page_aspect(std::span<const float> aspects, std::int64_t page) {
    if (page < 0 || static_cast<std::uint64_t>(page) >= aspects.size()) return kDefaultPageAspect;
    return aspects[static_cast<std::size_t>(page)];
}

// A height that is zero, negative or NaN gives 1.414, and so does a quotient that is not finite. A
// zero width still gives 0, which divisor_aspect raises before anything is divided by it.
double page_size_aspect(PageSize size) {
    const auto [w, h] = size;
    const double aspect = h > 0 ? static_cast<double>(w) / static_cast<double>(h) : 1.414;
    return std::isfinite(aspect) ? aspect : 1.414;
}

float size_aspect(PageSize size) { return static_cast<float>(page_size_aspect(size)); }

namespace {
// A page aspect is never taken below 0.1 where it divides (a zero or broken
// aspect would ask for a bitmap taller than any screen).
float divisor_aspect(float aspect) { return aspect >= 0.1f ? aspect : 0.1f; }
}  // namespace

// Rounds the stage up to steps of 128, so small changes of stage size keep the same render width.
// A scaled stage of 1000 gives 1024, and 300 gives 384, raised to 640. The output width is the
// final cap, even below 640.
float render_width(const RenderWidthInputs& in) {
    const float output = static_cast<float>(in.output_width);
    const float s = in.stage_width * in.scale_factor;
    // Written as a negation so that a NaN stage also falls back to the output width.
    if (in.presenting || !(s >= 1)) return output;
    const float r = std::max(std::ceil(s / 128.0f) * 128.0f, 640.0f);
    return std::min(output, r);
}

// Sizes the whole page so that its uncropped part fills the placed width. With render width 1920,
// 50 percent and crops of 0.25 on both sides, 960 / 0.5 asks for 1920; at aspect 1.5 the height is
// 1280 + 4. The extra 4 leave room for rounding when the height is used as a limit.
RequestSize placed_page_request_size(float render_width, const PlacedPageGeometry& placed, float aspect) {
    float visible = 1.0f - placed.crop_left - placed.crop_right;
    // Also catches NaN, and keeps crops that hide nearly everything from causing a division by
    // zero or a negative width.
    if (!(visible > 0.05f)) visible = 0.05f;
    const float w = render_width * (placed.width_percent / 100.0f) / visible;
    const std::uint32_t width = std::clamp<std::uint32_t>(to_u32(w), 64, 4096);
    // Wraps like the 32-bit addition it is.
    const std::uint32_t height = to_u32(static_cast<float>(width) / divisor_aspect(aspect)) + 4u;
    return {width, height};
}

// The key comes from the slide and the placement, not the page, so two placements of one page can
// give requests that differ only in key. SharedRequests::admit folds such requests together.
request::PageImage placed_page_request(std::uint32_t slide_index, std::uint64_t placed_id,
                                       const PlacedPageGeometry& placed, float render_width,
                                       std::span<const float> aspects, std::uint64_t generation) {
    const auto size = placed_page_request_size(render_width, placed, page_aspect(aspects, placed.page));
    return request::PageImage{.page = placed.page,
                              .width = size.width,
                              .height = size.height,
                              .key = placed_page_key(slide_index, placed_id),
                              .generation = generation};
}

// Returns whether the request must be sent. The first key to ask for a page, size and generation
// in a batch leads, and other keys asking for the same become its followers. If A and then B ask
// for page 3 at 640x480, A gets true, B gets false, and followers(A) yields B.
bool SharedRequests::admit(const request::PageImage& r, Batch& batch) {
    const auto [it, first] = batch.try_emplace({r.page, r.width, r.height, r.generation}, r.key);
    if (first || it->second == r.key) {
        // Asked again as a leader: its old followers follow it no more, and it follows no one.
        if (first) m_followers.erase(r.key);
        sent_alone(r.key);
        return true;
    }
    // Overwrites any earlier leader. The old leader's list may still name this key, but
    // followers() skips it because the two maps no longer agree.
    m_leader_of[r.key] = it->second;
    m_followers[it->second].push_back(r.key);
    return false;
}

// Ends only this key's own following; keys that follow it are left in place.
void SharedRequests::sent_alone(RenderKey key) {
    m_leader_of.erase(key);
}

std::vector<RenderKey> SharedRequests::followers(RenderKey leader) const {
    std::vector<RenderKey> out;
    const auto list = m_followers.find(leader);
    if (list == m_followers.end()) return out;
    for (const RenderKey k : list->second) {
        // Only those still following it: a key asked for since follows another or none.
        const auto it = m_leader_of.find(k);
        if (it != m_leader_of.end() && it->second == leader) out.push_back(k);
    }
    return out;
}

void SharedRequests::clear() {
    m_leader_of.clear();
    m_followers.clear();
}

bool should_refresh_for_width(std::optional<float>& last_width, float w) {
    if (!last_width) last_width = 0.0f;
    const float last = *last_width;
    if (w == last) return false;
    if (w < last && last <= w * 1.25f) return false;
    last_width = w;
    return true;
}

// Asks again for placements that already have an image version, at the new render width. Rows are
// matched to records by id and take the record's geometry; a row without a record is skipped, as
// are slides present in only one of the lists.
std::vector<request::PageImage> refresh_requests(std::span<const std::vector<PlacedRow>> rows_by_slide,
                                                 std::span<const std::vector<PlacedPageRecord>> slides,
                                                 float render_width, std::span<const float> aspects,
                                                 std::uint64_t generation) {
    std::vector<request::PageImage> out;
    for (std::size_t i = 0; i < rows_by_slide.size() && i < slides.size(); ++i) {
        for (const auto& row : rows_by_slide[i]) {
            if (row.image_version == 0) continue;
            auto placed = std::find_if(slides[i].begin(), slides[i].end(),
                                       [&](const PlacedPageRecord& p) { return p.id == row.id; });
            if (placed == slides[i].end()) continue;
            out.push_back(placed_page_request(static_cast<std::uint32_t>(i), placed->id, placed->geometry,
                                              render_width, aspects, generation));
        }
    }
    return out;
}

std::vector<request::PageImage> next_slide_requests(std::uint32_t next_slide, std::span<const PlacedRow> rows,
                                                    float render_width, std::span<const float> aspects,
                                                    std::uint64_t generation) {
    std::vector<request::PageImage> out;
    for (const auto& row : rows) {
        // The opposite test to refresh_requests: only rows still at version 0 are asked for.
        if (row.image_version != 0) continue;
        out.push_back(placed_page_request(next_slide, row.id, row.geometry, render_width, aspects, generation));
    }
    return out;
}

// A count of zero or less gives an empty list, and pages beyond the known aspects use the default
// one.
std::vector<request::PageImage> all_thumbnail_requests(std::int64_t page_count, std::span<const float> aspects,
                                                       std::uint64_t generation) {
    std::vector<request::PageImage> out;
    for (std::int64_t p = 0; p < page_count; ++p)
        out.push_back(thumbnail_request(static_cast<std::uint32_t>(p), page_aspect(aspects, p), generation));
    return out;
}

// The height follows from a width of 200: aspect 1.25 gives 160, plus 4 for rounding.
request::PageImage thumbnail_request(std::uint32_t page, float aspect, std::uint64_t generation) {
    return request::PageImage{.page = page,
                              .width = kThumbnailWidth,
                              .height = to_u32(200.0f / divisor_aspect(aspect)) + 4u,
                              .key = thumbnail_key(page),
                              .generation = generation};
}

// Gives the i-th page of a walk outwards from focus that visits each page once, for i below count.
// With focus 2 and 6 pages the order is 2, 1, 3, 0, 4, 5. A focus past the end starts at the last
// page.
std::uint32_t nearest_first_page(std::uint32_t focus, std::uint32_t count, std::uint32_t i) {
    if (count == 0) return 0;
    const std::uint32_t f = std::min(focus, count - 1);
    const std::uint32_t below = f, above = count - 1 - f;
    const std::uint32_t pairs = std::min(below, above);
    // While both sides have pages they alternate, the lower first.
    if (i <= 2 * static_cast<std::uint64_t>(pairs)) return i % 2 == 1 ? f - (i + 1) / 2 : f + i / 2;
    // Then the longer side alone.
    const std::uint32_t rest = i - 2 * pairs;
    return below > above ? f - (pairs + rest) : f + pairs + rest;
}

// Both widths are raised to at least 1, so a zero output width cannot divide by zero. A stage of
// 960 on an output of 1920 is 50.
std::int32_t zoom_percent(float stage_width, std::int64_t output_width) {
    const float stage = std::max(stage_width, 1.0f);
    const float output = std::max(static_cast<float>(output_width), 1.0f);
    return round_to_i32(stage / output * 100.0f);
}

// Needs below <= focus <= above, since the distances are unsigned. A tie goes to the page above:
// focus 5 between 4 and 6 gives 6.
std::uint32_t nearer_page(std::optional<std::uint32_t> below, std::optional<std::uint32_t> above,
                          std::uint32_t focus) {
    if (!above) return below.value_or(focus);
    if (!below) return *above;
    return focus - *below < *above - focus ? *below : *above;
}

// Keeps the width within 200 to 2048, then refits if the height passes 2048. At zoom 1 and scale 1
// the width is 1250; aspect 0.5 would make it 2500 high, so it becomes 1024x2048.
RequestSize preview_page_size(double zoom, double scale, float aspect) {
    constexpr std::uint32_t least = 200, most = 2048;
    const float a = divisor_aspect(aspect);
    std::uint32_t w = to_u32(static_cast<float>(std::ceil(zoom * 1250.0 * scale)));
    w = w < least + 1 ? least : std::min(w, most);
    std::uint32_t h = to_u32(static_cast<float>(w) / a);
    if (h > most) {
        w = to_u32(static_cast<float>(most) * a);
        if (w < least + 1) w = least;
        h = to_u32(static_cast<float>(w) / a);
    }
    return {w, h};
}

// Picks the part of a zoomed page worth drawing sharply. NoRegion means the existing picture is
// within 5 percent of the shown width or the view is empty; RegionOutOfView means nothing of the
// page is near the view.
RegionDecision preview_region(const PreviewView& v) {
    const double a = divisor_aspect(v.aspect);
    const double shown = v.scale * v.page_width;  // physical pixels
    if (!(shown > 1.05 * static_cast<double>(v.picture_width)) || !(v.view_width > 1) || !(v.view_height > 1))
        return NoRegion{};
    const double d = v.page_width;
    // The page is centred in the view and then panned, so ox and oy are its top left corner in
    // view units. For a view 1000 wide, a page 2000 wide and no pan, ox is -500 and the visible
    // span is 0.25 to 0.75.
    const double ox = v.pan_x + (v.view_width - d) / 2;
    const double oy = v.pan_y + (v.view_height - d / a) / 2;
    const double xs = -ox / d, xe = (v.view_width - ox) / d;
    const double ys = -oy / (d / a), ye = (v.view_height - oy) / (d / a);
    // A fifth of the visible span is added on each side, so short pans stay inside the drawn
    // region. The span 0.25 to 0.75 grows to 0.15 to 0.85.
    const double mx = std::max(xe - xs, 0.0) * 0.2;
    const double my = std::max(ye - ys, 0.0) * 0.2;
    auto unit = [](double f) { return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0); };
    PreviewRegion r{unit(xs - mx), unit(ys - my), unit(xe + mx), unit(ye + my), 0, 0};
    // When the page lies beyond the margin, both ends clamp to the same 0 or 1 and the span is
    // empty.
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return RegionOutOfView{};
    auto side = [](double px) {
        return std::clamp<std::uint32_t>(to_u32(static_cast<float>(std::round(px))), 8, 8192);
    };
    r.width = side((r.x1 - r.x0) * shown);
    r.height = side((r.y1 - r.y0) * shown / a);
    constexpr double budget = 16'000'000.0;
    const double pixels = static_cast<double>(r.width) * static_cast<double>(r.height);
    // Both sides shrink by the same square root, which keeps the proportions: 8000x4000 becomes
    // 5656x2828. region_request_fault refuses more pixels than this budget.
    if (pixels > budget) {
        const double f = std::sqrt(budget / pixels);
        r.width = std::max<std::uint32_t>(to_u32(static_cast<float>(r.width * f)), 8);
        r.height = std::max<std::uint32_t>(to_u32(static_cast<float>(r.height * f)), 8);
    }
    return r;
}

}  // namespace qm::render

namespace qm::render {

// Returns nothing for a valid request, otherwise the reason for refusing it.
std::optional<std::string> region_request_fault(double x0, double y0, double x1, double y1, std::uint64_t width,
                                                std::uint64_t height) {
    const auto fraction = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
    if (!fraction(x0) || !fraction(y0) || !fraction(x1) || !fraction(y1))
        return "region fractions outside 0..1";
    if (!(x0 < x1) || !(y0 < y1)) return "region fractions not ordered";
    if (width == 0 || height == 0) return "empty region size";
    constexpr std::uint64_t int_max = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // The single sides are checked first, so the 64-bit product cannot overflow.
    if (width > int_max || height > int_max || width * height > 16'000'000) return "region size too large";
    return std::nullopt;
}

}  // namespace qm::render
