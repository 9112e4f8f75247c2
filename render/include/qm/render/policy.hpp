#pragma once
// Which page images the UI asks for, and at what size. Pure functions: the UI
// side gathers the window's values, these compute the requests.
#include "qm/render/messages.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qm::render {

// Truncation toward zero; negative or NaN gives 0; above 4,294,967,040 gives 4,294,967,295.
std::uint32_t to_u32(float value);
// Rounded to nearest; NaN gives 0; saturates at the i32 limits.
std::int32_t round_to_i32(float value);

// Page width ÷ height of page p, or 1.414 when the model has no such row.
float page_aspect(std::span<const float> aspects, std::int64_t page);
inline constexpr float kDefaultPageAspect = 1.414f;
// The aspect the UI's page-aspect model holds for a page of this size: width
// ÷ height, 1.414 where the height is not above 0 or the ratio is not finite.
double page_size_aspect(PageSize size);
// The same as the float a request is made from.
float size_aspect(PageSize size);

struct RenderWidthInputs {
    std::int64_t output_width = 0;   // pixels of the output size
    float stage_width = 0;           // logical pixels of the slide stage
    float scale_factor = 1;          // window scale factor
    bool presenting = false;
};
// Width a placed page filling the whole slide is rendered at: the stage's
// physical width rounded up to a multiple of 128, at least 640, at most the
// output width; the output width while presenting.
float render_width(const RenderWidthInputs& in);

// What the size of a placed page's image depends on.
struct PlacedPageGeometry {
    std::uint32_t page = 0;      // PDF page index
    float width_percent = 100;   // placed width in percent of the slide
    float crop_left = 0;
    float crop_right = 0;
};

struct RequestSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // largest acceptable height
    friend bool operator==(const RequestSize&, const RequestSize&) = default;
};

// Width 64..4096 for the visible share of the page; height from the page's aspect plus 4.
RequestSize placed_page_request_size(float render_width, const PlacedPageGeometry& placed, float aspect);

request::PageImage placed_page_request(std::uint32_t slide_index, std::uint64_t placed_id,
                                       const PlacedPageGeometry& placed, float render_width,
                                       std::span<const float> aspects, std::uint64_t generation);

// Refresh hysteresis: any growth refreshes, a shrink only when w × 1.25 is
// below the last width. Stores 0 on the first call; stores w when it refreshes.
bool should_refresh_for_width(std::optional<float>& last_width, float w);

// One row of a slide's page-row model as the policy sees it.
struct PlacedRow {
    std::uint64_t id = 0;
    std::uint64_t image_version = 0;  // 0: no image shown yet
    PlacedPageGeometry geometry;      // as the row holds it
};

struct PlacedPageRecord {
    std::uint64_t id = 0;
    PlacedPageGeometry geometry;  // as the project holds it
};

// Requests of a refresh: every row already showing an image, looked up in the
// project's slide by id (ids without a placed page are skipped).
std::vector<request::PageImage> refresh_requests(std::span<const std::vector<PlacedRow>> rows_by_slide,
                                                 std::span<const std::vector<PlacedPageRecord>> slides,
                                                 float render_width, std::span<const float> aspects,
                                                 std::uint64_t generation);

// Requests for the next slide (index next_slide) while presenting: its rows without an image.
std::vector<request::PageImage> next_slide_requests(std::uint32_t next_slide, std::span<const PlacedRow> rows,
                                                    float render_width, std::span<const float> aspects,
                                                    std::uint64_t generation);

// Placed pages that ask for the same picture (copies of a page at one size)
// share one request: the first of a batch goes out, the others follow its
// answers, so that renders and the images they bring grow with what is
// distinct, not with the number of copies.
class SharedRequests {
public:
    // The requests of one pass over a slide's rows, by what they ask for.
    using Batch = std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint64_t>, RenderKey>;

    // Whether `r` goes out; when it does not, its key follows the earlier
    // request of the batch that asks for the same picture.
    bool admit(const request::PageImage& r, Batch& batch);
    // A request sent on its own: its key follows no other any more.
    void sent_alone(RenderKey key);
    // The keys that follow `leader`, in the order they were admitted.
    std::vector<RenderKey> followers(RenderKey leader) const;
    void clear();
    std::size_t following() const { return m_leader_of.size(); }

private:
    std::unordered_map<RenderKey, RenderKey> m_leader_of;
    std::unordered_map<RenderKey, std::vector<RenderKey>> m_followers;
};

// A 200-pixel thumbnail of every page, in page order.
std::vector<request::PageImage> all_thumbnail_requests(std::int64_t page_count, std::span<const float> aspects,
                                                       std::uint64_t generation);
// The 200-pixel thumbnail request of one page of the given aspect.
request::PageImage thumbnail_request(std::uint32_t page, float aspect, std::uint64_t generation);
// Position `i` (< count) of the pages 0..count-1 taken nearest `focus` first (a
// focus past the end counts as the last page), the lower page first at equal
// distance: focus, focus - 1, focus + 1, focus - 2, …
std::uint32_t nearest_first_page(std::uint32_t focus, std::uint32_t count, std::uint32_t i);

// ---- The page preview

// The whole-page picture: ceil(zoom × 1250 × scale) wide within 200..2048, and
// narrower when the height would pass 2048; height = width ÷ aspect.
RequestSize preview_page_size(double zoom, double scale, float aspect);

// What the preview needs beside its page picture.
struct PreviewView {
    double scale = 1;         // physical pixels per logical pixel
    double page_width = 0;    // logical width the whole page is shown at
    double view_width = 0;    // viewport, logical pixels
    double view_height = 0;
    double pan_x = 0;         // page offset from its centred place, logical pixels
    double pan_y = 0;
    float aspect = kDefaultPageAspect;
    std::uint32_t picture_width = 0;  // width of the page picture
};
struct PreviewRegion {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // page fractions
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PreviewRegion&, const PreviewRegion&) = default;
};
// No region wanted: the page picture is sharp enough (or the view is empty).
struct NoRegion {
    friend bool operator==(const NoRegion&, const NoRegion&) = default;
};
// The page lies entirely outside the view: nothing to ask, nothing to clear.
struct RegionOutOfView {
    friend bool operator==(const RegionOutOfView&, const RegionOutOfView&) = default;
};
using RegionDecision = std::variant<NoRegion, RegionOutOfView, PreviewRegion>;
// The visible part of the page plus a fifth of it on each side, at the shown
// resolution, 8..8192 pixels a side and at most 16,000,000 pixels.
RegionDecision preview_region(const PreviewView& view);

// Why a region request cannot be drawn, or nothing when it can: its fractions
// must be finite, ordered and within 0..1, its size at least 1 × 1, at most
// 16,000,000 pixels and within the int range.
std::optional<std::string> region_request_fault(double x0, double y0, double x1, double y1, std::uint64_t width,
                                                std::uint64_t height);

// round(max(stage, 1) ÷ max(output, 1) × 100): logical stage pixels against output pixels.
std::int32_t zoom_percent(float stage_width, std::int64_t output_width);

// Which thumbnail goes out next: of the nearest page below `focus` and the
// nearest at or above it (either may be missing, not both), the nearer one; a
// tie goes to the one above. The same rule hands pages to the worker pool.
std::uint32_t nearer_page(std::optional<std::uint32_t> below, std::optional<std::uint32_t> above,
                          std::uint32_t focus);

}  // namespace qm::render
