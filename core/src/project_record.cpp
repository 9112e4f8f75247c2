/*
 * Converts between the editor's Project and the ProjectIo record that is stored as JSON.
 * build_project_record makes the record for saving; slides_from_record and settings_from_record
 * take a loaded one apart. Both directions pass floats through the same finite helpers, so neither
 * a saved nor a loaded project carries NaN or infinity in its pages and marks. The two loading
 * functions do not look at the version, so check_project_version has to be called separately.
 */
#include "qm/core/project_json.hpp"

#include "qm/core/file_names.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace qm::core {
namespace {

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Every float of the page made finite (an infinite w takes the nearer end of its range).
PlacedPage finite_page(PlacedPage p) {
    const PlacedPage d;
    p.x = finite_or(p.x, 0);
    p.y = finite_or(p.y, 0);
    // NaN has no nearer end, so it takes the default width. A finite width is left alone even
    // outside 6 to 120; slides_from_record does that clamping.
    if (std::isnan(p.w)) p.w = d.w;
    else if (std::isinf(p.w)) p.w = p.w > 0 ? 120.0f : 6.0f;
    p.aspect = clamp_aspect(p.aspect);
    p.crop.left = finite_or(p.crop.left, 0);
    p.crop.right = finite_or(p.crop.right, 0);
    p.crop.top = finite_or(p.crop.top, 0);
    p.crop.bottom = finite_or(p.crop.bottom, 0);
    return p;
}

Rgb finite_rgb(Rgb c, Rgb d) {
    return {finite_or(c.r, d.r), finite_or(c.g, d.g), finite_or(c.b, d.b)};
}

Mark finite_mark(Mark m) {
    const Mark d;
    const auto not_finite = [](const Point& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); };
    // A point goes as a whole if either coordinate is not finite: (1,2),(NaN,3) keeps just (1,2).
    // own() is called only when a point has to go.
    if (std::ranges::any_of(m.pts.view(), not_finite)) std::erase_if(m.pts.own(), not_finite);
    // The reader refuses strings that are not UTF-8; never write one.
    m.text = utf8_lossy(m.text);
    m.color = finite_rgb(m.color, d.color);
    m.fill_color = finite_rgb(m.fill_color, d.fill_color);
    m.width = finite_or(m.width, d.width);
    m.opacity = finite_or(m.opacity, d.opacity);
    m.radius = finite_or(m.radius, d.radius);
    m.font_size = finite_or(m.font_size, d.font_size);
    return m;
}

} // namespace

int32_t clamp_output_size(int32_t v) { return std::clamp(v, min_output_size, max_output_size); }

// The output size is stored as given; settings_from_record clamps it on loading.
ProjectIo build_project_record(const Project& project, int32_t res_w, int32_t res_h,
                               std::string_view transition, bool ken_burns,
                               const std::vector<float>& page_aspects, std::string_view source_name) {
    ProjectIo r;
    r.version = 1;
    r.app = "Quillmere";
    r.pdf_file = "source.pdf";
    r.res_w = res_w;
    r.res_h = res_h;
    r.transition = utf8_lossy(transition);
    r.ken_burns = ken_burns;
    r.page_aspects.reserve(page_aspects.size());
    // A bad aspect is replaced, not dropped, so the later entries keep their index.
    for (float a : page_aspects) r.page_aspects.push_back(finite_or(a, fallback_aspect));
    r.source_name = utf8_lossy(source_name);
    r.next_id = project.next_id;
    r.slides.reserve(project.slides.size());
    for (const auto& slide : project.slides) {
        SlideIo s;
        s.items.reserve(slide.items.size());
        for (const auto& p : slide.items) s.items.push_back(finite_page(p));
        // Empty text marks are left out of the record, so it can hold fewer marks than the slide.
        for (const auto& m : slide.marks)
            if (!text_mark_is_empty(m)) s.marks.push_back(finite_mark(m));
        r.slides.push_back(std::move(s));
    }
    return r;
}

Project slides_from_record(const ProjectIo& record) {
    Project p;
    p.next_id = record.next_id;
    p.slides.reserve(std::max<size_t>(record.slides.size(), 1));
    for (const auto& s : record.slides) {
        Slide slide;
        slide.items.reserve(s.items.size());
        for (PlacedPage item : s.items) {
            // Must come before the clamp: std::max and std::min would hand a NaN width straight
            // through.
            item = finite_page(item);
            item.w = std::min(std::max(item.w, 6.0f), 120.0f);
            item.crop = sane_crop(item.crop);
            slide.items.push_back(item);
        }
        slide.marks.reserve(s.marks.size());
        for (const auto& m : s.marks) slide.marks.push_back(finite_mark(m));
        p.slides.push_back(std::move(slide));
    }
    // New ids must not repeat ids already in the file: a page takes the counter,
    // a mark the counter plus one, so the counter starts above every page id and
    // at least at every mark id.
    for (const auto& slide : p.slides) {
        // An id of UINT64_MAX is passed over because adding one would wrap to 0. With next_id 4, a
        // page id 9 and a mark id 7, the counter ends at 10.
        for (const auto& item : slide.items)
            if (item.id != UINT64_MAX) p.next_id = std::max(p.next_id, item.id + 1);
        for (const auto& m : slide.marks) p.next_id = std::max(p.next_id, m.id);
    }
    // The editor always needs a slide to show.
    if (p.slides.empty()) p.slides.emplace_back();
    return p;
}

// Versions 0 and 1 pass; 2 gives "newer file format v2".
std::expected<void, std::string> check_project_version(const ProjectIo& record) {
    if (record.version > 1) return std::unexpected(fmt::format("newer file format v{}", record.version));
    return {};
}

ProjectSettings settings_from_record(const ProjectIo& record) {
    ProjectSettings s;
    s.res_w = clamp_output_size(record.res_w);
    s.res_h = clamp_output_size(record.res_h);
    s.transition = record.transition;
    s.ken_burns = record.ken_burns;
    s.page_aspects.reserve(record.page_aspects.size());
    for (float a : record.page_aspects) s.page_aspects.push_back(finite_or(a, fallback_aspect));
    s.source_name = record.source_name;
    return s;
}

} // namespace qm::core
