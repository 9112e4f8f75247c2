/*
 * Turns a ProjectIo into project.json text and can add a page-labels member to such text
 * afterwards. write_project_json sends the record through a json::Emitter in one pass, with
 * helpers for slides, placed pages, marks and colours. The keys must match those the project
 * reader looks for, since it refuses an object that lacks any of them except source-name. The
 * labels take another route: the text is parsed into a value, extended and written again.
 */
#include "qm/core/project_json.hpp"

#include "json_text.hpp"
#include "qm/core/file_names.hpp"
#include "json_value.hpp"

namespace qm::core {
namespace {

void write_rgb(json::Emitter& e, const Rgb& c) {
    e.begin_array();
    e.value_f32(c.r);
    e.value_f32(c.g);
    e.value_f32(c.b);
    e.end_array();
}

// Every member is written even when it holds a default, because the reader has no optional members
// in a placed page or its crop.
void write_placed_page(json::Emitter& e, const PlacedPage& p) {
    e.begin_object();
    e.key("id");
    e.value_int(p.id);
    e.key("page");
    e.value_int(p.page);
    e.key("x");
    e.value_f32(p.x);
    e.key("y");
    e.value_f32(p.y);
    e.key("w");
    e.value_f32(p.w);
    e.key("aspect");
    e.value_f32(p.aspect);
    e.key("crop");
    e.begin_object();
    e.key("left");
    e.value_f32(p.crop.left);
    e.key("right");
    e.value_f32(p.crop.right);
    e.key("top");
    e.value_f32(p.crop.top);
    e.key("bottom");
    e.value_f32(p.crop.bottom);
    e.end_object();
    e.key("z");
    e.value_int(p.z);
    e.end_object();
}

void write_mark(json::Emitter& e, const Mark& m) {
    e.begin_object();
    e.key("id");
    e.value_int(m.id);
    e.key("kind");
    // Written as a plain string, the shorter of the two forms that the reader accepts.
    e.value_string(tool_kind_name(m.kind));
    e.key("pts");
    e.begin_array();
    for (const auto& p : m.pts) {
        e.begin_array();
        e.value_f32(p.x);
        e.value_f32(p.y);
        e.end_array();
    }
    e.end_array();
    e.key("color");
    write_rgb(e, m.color);
    e.key("width");
    e.value_f32(m.width);
    e.key("opacity");
    e.value_f32(m.opacity);
    e.key("fill");
    e.value_bool(m.fill);
    e.key("fill_color");
    write_rgb(e, m.fill_color);
    e.key("dash");
    // The reader takes dash and arrows as integers up to 255. The cast hands them on as plain
    // numbers, since an 8-bit type is usually a character type.
    e.value_int(static_cast<unsigned>(m.dash));
    e.key("arrows");
    e.value_int(static_cast<unsigned>(m.arrows));
    e.key("radius");
    e.value_f32(m.radius);
    e.key("font_size");
    e.value_f32(m.font_size);
    e.key("bold");
    e.value_bool(m.bold);
    e.key("text");
    e.value_string(m.text);
    e.end_object();
}

void write_slides_json(const std::vector<SlideIo>& slides, json::Emitter& e) {
    e.begin_array();
    for (const auto& s : slides) {
        e.begin_object();
        e.key("items");
        e.begin_array();
        for (const auto& p : s.items) write_placed_page(e, p);
        e.end_array();
        e.key("marks");
        e.begin_array();
        for (const auto& m : s.marks) write_mark(e, m);
        e.end_array();
        e.end_object();
    }
    e.end_array();
}

} // namespace

std::expected<std::string, std::string> write_project_json(const ProjectIo& r) {
    json::Emitter e;
    e.begin_object();
    e.key("version");
    e.value_int(r.version);
    e.key("app");
    e.value_string(r.app);
    e.key("res-w");
    e.value_int(r.res_w);
    e.key("res-h");
    e.value_int(r.res_h);
    e.key("transition");
    e.value_string(r.transition);
    e.key("ken-burns");
    e.value_bool(r.ken_burns);
    e.key("pdf-file");
    e.value_string(r.pdf_file);
    e.key("source-name");
    e.value_string(r.source_name);
    e.key("page-aspects");
    e.begin_array();
    for (float a : r.page_aspects) e.value_f32(a);
    e.end_array();
    e.key("next-id");
    e.value_int(r.next_id);
    e.key("slides");
    write_slides_json(r.slides, e);
    e.end_object();
    std::string text = e.take();
    // The same bound as in read_project_json, so text returned here is not refused there for its
    // size.
    if (text.size() > max_project_json_bytes)
        return std::unexpected(std::string("project.json would be larger than 64 MiB"));
    return text;
}

std::expected<std::string, std::string> add_page_labels_to_json(
    std::string_view text, const std::optional<std::vector<PdfSource>>& sources) {
    // Without sources the text comes back unchanged and unparsed. An empty list is different: it
    // writes an empty page-labels array.
    if (!sources) return std::string(text);
    auto value = json::parse_value(text);
    if (!value) return std::unexpected(value.error());
    if (!value->is_object()) return std::unexpected(std::string("project.json is not an object"));
    json::Value labels = json::Value::array();
    // Each source becomes a pair, so the name a.pdf with 3 pages gives ["a.pdf",3], the shape
    // read_page_labels expects.
    for (const auto& s : *sources) {
        json::Value pair = json::Value::array();
        // Source names come from file paths, which need not be UTF-8.
        pair.items.push_back(json::Value::string(utf8_lossy(s.text)));
        pair.items.push_back(json::Value::unsigned_int(s.page_count));
        labels.items.push_back(std::move(pair));
    }
    value->set_member("page-labels", std::move(labels));
    std::string out = json::write_sorted(*value);
    // Measured again because the labels add to a text that may already have been close to the
    // bound.
    if (out.size() > max_project_json_bytes)
        return std::unexpected(std::string("project.json would be larger than 64 MiB"));
    return out;
}

} // namespace qm::core
