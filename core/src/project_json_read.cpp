/*
 * Reads project.json text into a ProjectIo, and separately pulls the page labels out of such text.
 * Reader walks a json::Cursor straight through the text without building a tree: read_project
 * descends through read_slide to placed pages and marks, and record matches keys to an index that
 * a callback turns into a field. Bad input makes the cursor throw json::Error, which the two
 * public readers catch, one to return a located message, the other to return nullopt. A stop flag
 * shared by all Readers can end a long project read early.
 */
#include "qm/core/project_json.hpp"

#include "json_text.hpp"
#include "json_value.hpp"

#include <array>
#include <atomic>
#include <fmt/format.h>
#include <set>

namespace qm::core {
namespace {

// Holds the address of the flag, not its value, so the flag must outlive any read that may still
// look at it. Null means that nothing stops a read.
std::atomic<const volatile std::sig_atomic_t*> read_stop{nullptr};

// Loads the pointer once, so the null test and the dereference see the same address even if
// stop_project_reads_on swaps it in between.
bool stopped() {
    const volatile std::sig_atomic_t* flag = read_stop.load(std::memory_order_relaxed);
    return flag && *flag != 0;
}

using json::Cursor;

// Carries the running counts for the size bounds beside the cursor. The project counts start at
// zero and are never reset, so one Reader serves one project.
class Reader {
public:
    explicit Reader(Cursor& c) : c_(c) {}

    // Describes the next value before failing, so that the message names what was found. It never
    // returns, which lets read_bool end without a value.
    [[noreturn]] void fail_type(std::string_view expected) {
        std::string found = c_.describe_next();
        c_.fail(fmt::format("invalid type: {}, expected {}", found, expected));
    }

    bool number_ahead() {
        char p = c_.peek();
        return p == '-' || (p >= '0' && p <= '9');
    }

    // Takes an integer from 0 to max. The number must be written as an integer, so 3.0 is a type
    // error, while -0 passes because a minus sign is refused only with a nonzero magnitude. With
    // max 255, 255 passes and 256 is an invalid value.
    uint64_t read_uint(uint64_t max, std::string_view type) {
        if (!number_ahead()) fail_type(type);
        json::NumberToken t = c_.parse_number();
        if (!t.integer) c_.fail(fmt::format("invalid type: floating point `{}`, expected {}", t.text, type));
        uint64_t mag = 0;
        if (!json::integer_magnitude(t, mag) || (t.negative && mag != 0) || mag > max)
            c_.fail(fmt::format("invalid value: integer `{}`, expected {}", t.text, type));
        return mag;
    }

    int32_t read_i32() {
        if (!number_ahead()) fail_type("i32");
        json::NumberToken t = c_.parse_number();
        if (!t.integer) c_.fail(fmt::format("invalid type: floating point `{}`, expected i32", t.text));
        uint64_t mag = 0;
        // The magnitude is tested without its sign, and the negative side reaches one further:
        // -2147483648 passes, 2147483648 does not.
        uint64_t limit = t.negative ? 2147483648u : 2147483647u;
        if (!json::integer_magnitude(t, mag) || mag > limit)
            c_.fail(fmt::format("invalid value: integer `{}`, expected i32", t.text));
        // The sign is applied in 64 bits, because 2147483648 does not fit an int32_t until it is
        // negated.
        return t.negative ? static_cast<int32_t>(-static_cast<int64_t>(mag)) : static_cast<int32_t>(mag);
    }

    float read_f32() {
        if (!number_ahead()) fail_type("f32");
        // Kept so that a range error points at the start of the number, not past it.
        size_t start = c_.pos();
        json::NumberToken t = c_.parse_number();
        double wide = 0;
        // This is the 64-bit range: 1e400 fails, while 1e39 passes although it lies beyond the
        // largest float. The test alone therefore does not promise a finite float.
        if (!json::number_to_f64(t, wide)) c_.fail_at("number out of range", start);
        return json::number_to_f32(t);
    }

    bool read_bool() {
        char p = c_.peek();
        if (p == 't') {
            c_.parse_literal("true");
            return true;
        }
        if (p == 'f') {
            c_.parse_literal("false");
            return false;
        }
        fail_type("a boolean");
    }

    std::string read_string() {
        if (c_.peek() != '"') fail_type("a string");
        return c_.parse_string();
    }

    // Calls each once per element, and each must consume exactly that element. The stop flag is
    // polled before every element, so a stop request surfaces as an ordinary read error at the
    // next slide, page, mark, point or aspect.
    template <typename F>
    void read_array(F&& each) {
        if (c_.peek() != '[') fail_type("a sequence");
        c_.enter('[');
        bool first = true;
        while (c_.next_element(first)) {
            if (stopped()) c_.fail("the read was stopped: the program is ending");
            each();
        }
        c_.leave();
    }

    // An array of exactly n numbers (a point or a colour).
    void read_fixed(float* out, size_t n) {
        if (c_.peek() != '[') fail_type(fmt::format("an array of length {}", n));
        c_.enter('[');
        bool first = true;
        for (size_t i = 0; i < n; ++i) {
            if (!c_.next_element(first))
                c_.fail(fmt::format("invalid length {}, expected an array of length {}", i, n));
            out[i] = read_f32();
        }
        if (c_.next_element(first)) {
            // A surplus is counted to the end before failing, so that the message gives the real
            // length: [1,2,3,4] with n = 2 starts total at 3 and ends at 4.
            size_t total = n + 1;
            c_.skip_value();
            while (c_.next_element(first)) {
                c_.skip_value();
                ++total;
            }
            c_.fail(fmt::format("invalid length {}, expected an array of length {}", total, n));
        }
        c_.leave();
    }

    // An object with these keys in any order, or an array of the values in key order.
    template <size_t N, typename F>
    void record(std::string_view name, const std::array<std::string_view, N>& keys, int optional_index,
                F&& field) {
        // field(i) must consume the value of keys[i]. In the object form it runs in the order of
        // the text, so no field may rely on another having been read. optional_index names the one
        // key an object may leave out, -1 for none; the array form needs all N values.
        char p = c_.peek();
        if (p == '{') {
            c_.enter('{');
            std::array<bool, N> seen{};
            // Unknown members are skipped, not refused, so a page-labels member does not stop a
            // project read. Their names are kept just to refuse a repeat.
            std::set<std::string, std::less<>> others;
            bool first = true;
            while (c_.next_member(first)) {
                std::string k = c_.parse_key();
                size_t idx = N;
                for (size_t i = 0; i < N; ++i)
                    if (keys[i] == k) idx = i;
                if (idx == N) {
                    if (!others.insert(k).second) c_.fail(fmt::format("duplicate field `{}`", k));
                    c_.skip_value();
                    continue;
                }
                // Tested before field runs, so a repeated key cannot overwrite a value already
                // read.
                if (seen[idx]) c_.fail(fmt::format("duplicate field `{}`", k));
                seen[idx] = true;
                field(idx);
            }
            for (size_t i = 0; i < N; ++i)
                if (!seen[i] && static_cast<int>(i) != optional_index)
                    c_.fail(fmt::format("missing field `{}`", keys[i]));
            c_.leave();
        } else if (p == '[') {
            c_.enter('[');
            bool first = true;
            for (size_t i = 0; i < N; ++i) {
                if (!c_.next_element(first))
                    c_.fail(fmt::format("invalid length {}, expected struct {} with {} elements", i, name, N));
                field(i);
            }
            if (c_.next_element(first)) {
                size_t total = N + 1;
                c_.skip_value();
                while (c_.next_element(first)) {
                    c_.skip_value();
                    ++total;
                }
                c_.fail(fmt::format("invalid length {}, expected struct {} with {} elements", total, name, N));
            }
            c_.leave();
        } else {
            fail_type(fmt::format("struct {}", name));
        }
    }

    // Accepts a kind as "Pen" or as {"Pen": null}. The object form must hold exactly that one
    // member, with null as its value.
    ToolKind read_kind() {
        char p = c_.peek();
        if (p == '"') return kind_named(c_.parse_string());
        if (p != '{') fail_type("a tool kind");
        c_.enter('{');
        bool first = true;
        if (!c_.next_member(first)) c_.fail("expected a tool kind name as the only key");
        ToolKind k = kind_named(c_.parse_key());
        if (c_.peek() != 'n') fail_type("unit variant");
        c_.parse_literal("null");
        if (c_.next_member(first)) c_.fail("expected a tool kind name as the only key");
        c_.leave();
        return k;
    }

    Crop read_crop() {
        // A key's position is both its case number in the switch and its place in the array form,
        // so keys and cases must change together. The same holds for the other records below.
        static constexpr std::array<std::string_view, 4> keys{"left", "right", "top", "bottom"};
        Crop crop;
        record("Crop", keys, -1, [&](size_t i) {
            float v = read_f32();
            switch (i) {
            case 0: crop.left = v; break;
            case 1: crop.right = v; break;
            case 2: crop.top = v; break;
            default: crop.bottom = v; break;
            }
        });
        return crop;
    }

    PlacedPage read_placed_page() {
        static constexpr std::array<std::string_view, 8> keys{"id", "page", "x", "y", "w", "aspect", "crop", "z"};
        PlacedPage p;
        record("PlacedPage", keys, -1, [&](size_t i) {
            switch (i) {
            case 0: p.id = read_uint(UINT64_MAX, "u64"); break;
            case 1: p.page = static_cast<uint32_t>(read_uint(UINT32_MAX, "u32")); break;
            case 2: p.x = read_f32(); break;
            case 3: p.y = read_f32(); break;
            case 4: p.w = read_f32(); break;
            case 5: p.aspect = read_f32(); break;
            case 6: p.crop = read_crop(); break;
            default: p.z = static_cast<uint32_t>(read_uint(UINT32_MAX, "u32")); break;
            }
        });
        return p;
    }

    Rgb read_rgb() {
        float c[3];
        read_fixed(c, 3);
        return {c[0], c[1], c[2]};
    }

    Mark read_mark() {
        static constexpr std::array<std::string_view, 14> keys{
            "id",         "kind", "pts",    "color",  "width",     "opacity", "fill",
            "fill_color", "dash", "arrows", "radius", "font_size", "bold",    "text"};
        Mark m;
        record("Mark", keys, -1, [&](size_t i) {
            switch (i) {
            case 0: m.id = read_uint(UINT64_MAX, "u64"); break;
            case 1: m.kind = read_kind(); break;
            case 2:
                m.pts.clear();
                read_array([&] {
                    float xy[2];
                    read_fixed(xy, 2);
                    m.pts.push_back({xy[0], xy[1]});
                    // Counts over all marks of the slide, not per mark. Exactly max_slide_points
                    // are let through, and the next one is refused.
                    if (++slide_points_ > max_slide_points)
                        c_.fail(fmt::format("a slide holds more than {} points in its marks", max_slide_points));
                });
                break;
            case 3: m.color = read_rgb(); break;
            case 4: m.width = read_f32(); break;
            case 5: m.opacity = read_f32(); break;
            case 6: m.fill = read_bool(); break;
            case 7: m.fill_color = read_rgb(); break;
            case 8: m.dash = static_cast<uint8_t>(read_uint(255, "u8")); break;
            case 9: m.arrows = static_cast<uint8_t>(read_uint(255, "u8")); break;
            case 10: m.radius = read_f32(); break;
            case 11: m.font_size = read_f32(); break;
            case 12: m.bold = read_bool(); break;
            default: m.text = read_string(); break;
            }
        });
        return m;
    }

    SlideIo read_slide() {
        static constexpr std::array<std::string_view, 2> keys{"items", "marks"};
        SlideIo s;
        // A slide past the bounds is refused as soon as it passes them, before
        // the rest of it is read.
        record("SlideIo", keys, -1, [&](size_t i) {
            if (i == 0) {
                s.items.clear();
                read_array([&] {
                    // The size before the push is the number already held. The check comes first,
                    // so a surplus page is never parsed.
                    count_one(s.items.size(), max_slide_pages, project_pages_, max_project_pages, "placed pages");
                    s.items.push_back(read_placed_page());
                });
            } else {
                s.marks.clear();
                // Each marks list starts its own point count, while the project's page and mark
                // counts run on from slide to slide.
                slide_points_ = 0;
                read_array([&] {
                    count_one(s.marks.size(), max_slide_marks, project_marks_, max_project_marks, "marks");
                    s.marks.push_back(read_mark());
                });
            }
        });
        return s;
    }

    ProjectIo read_project() {
        static constexpr std::array<std::string_view, 11> keys{
            "version",     "app",          "res-w",   "res-h",  "transition", "ken-burns",
            "pdf-file",    "source-name",  "page-aspects", "next-id", "slides"};
        ProjectIo r;
        // Emptied first, so that a file without source-name yields an empty string whatever
        // default ProjectIo gives.
        r.source_name.clear();
        // 7 is the index of source-name in keys, the one member that may be missing; it must
        // follow that key if the list changes.
        record("ProjectIo", keys, 7, [&](size_t i) {
            switch (i) {
            case 0: r.version = static_cast<uint32_t>(read_uint(UINT32_MAX, "u32")); break;
            case 1: r.app = read_string(); break;
            case 2: r.res_w = read_i32(); break;
            case 3: r.res_h = read_i32(); break;
            case 4: r.transition = read_string(); break;
            case 5: r.ken_burns = read_bool(); break;
            case 6: r.pdf_file = read_string(); break;
            case 7: r.source_name = read_string(); break;
            case 8:
                r.page_aspects.clear();
                read_array([&] { r.page_aspects.push_back(read_f32()); });
                break;
            case 9: r.next_id = read_uint(UINT64_MAX, "u64"); break;
            default:
                r.slides.clear();
                read_array([&] { r.slides.push_back(read_slide()); });
                break;
            }
        });
        return r;
    }

private:
    // One more element of a slide, after the `on_slide` it holds already:
    // refused past the slide's bound or the project's.
    void count_one(size_t on_slide, size_t slide_bound, size_t& in_project, size_t project_bound,
                   std::string_view what) {
        // on_slide grows by one per call, so equality catches the surplus: with a bound of 3,
        // sizes 0 to 2 pass and 3 is refused. The project count is raised before its test, hence
        // the > there.
        if (on_slide == slide_bound) c_.fail(fmt::format("a slide holds more than {} {}", slide_bound, what));
        if (++in_project > project_bound)
            c_.fail(fmt::format("the project holds more than {} {}", project_bound, what));
    }

    // The message spells out the kinds by hand, so a name added to tool_kind_from_name has to be
    // added here too.
    ToolKind kind_named(const std::string& name) {
        if (auto k = tool_kind_from_name(name)) return *k;
        c_.fail(fmt::format(
            "unknown variant `{}`, expected one of `Select`, `Pen`, `Highlighter`, `Line`, `Arrow`, "
            "`Rect`, `Ellipse`, `Cloud`, `Text`, `Note`, `Eraser`",
            name));
    }

    Cursor& c_;
    size_t slide_points_ = 0;  // of the slide being read
    size_t project_marks_ = 0, project_pages_ = 0;
};

} // namespace

// Also reaches reads that are already running, since stopped loads the pointer anew each time.
// Null switches stopping off.
void stop_project_reads_on(const volatile std::sig_atomic_t* flag) { read_stop.store(flag); }

// Returns a whole record or a message, never part of a project. Only json::Error is turned into a
// message; other exceptions, such as a failed allocation, pass to the caller.
std::expected<ProjectIo, std::string> read_project_json(std::string_view text) {
    if (text.size() > max_project_json_bytes)
        return std::unexpected(fmt::format("project.json is larger than 64 MiB ({} bytes)", text.size()));
    Cursor c(text);
    try {
        Reader reader(c);
        ProjectIo r = reader.read_project();
        c.skip_ws();
        // Only white space may follow the project, so a second object after it is an error.
        if (!c.at_end()) c.fail("trailing characters");
        return r;
    } catch (const json::Error& e) {
        return std::unexpected(json::located(text, e.what(), e.pos));
    }
}

namespace {

// A number that the generic reader takes: an integer of at most 64 bits, or any
// number within the 64-bit floating-point range.
void check_number(Cursor& c) {
    size_t start = c.pos();
    json::NumberToken t = c.parse_number();
    uint64_t mag = 0;
    double wide = 0;
    // An integer whose magnitude fits 64 bits is done here. 18446744073709551616 is one too large,
    // so it falls through and passes as a floating-point number.
    if (t.integer && json::integer_magnitude(t, mag)) return;
    if (!json::number_to_f64(t, wide)) c.fail_at("number out of range", start);
}

// Checks a value by the generic reader's rules without keeping it, so that a
// huge member costs no memory beyond its keys.
void check_value(Cursor& c) {
    switch (c.peek()) {
    case '{': {
        c.enter('{');
        // One set per object: a nested object may use the same key again, but this one may not
        // repeat it.
        std::set<std::string, std::less<>> keys;
        bool first = true;
        while (c.next_member(first)) {
            std::string k = c.parse_key();
            if (!keys.insert(k).second) c.fail(fmt::format("duplicate field `{}`", k));
            check_value(c);
        }
        c.leave();
        return;
    }
    case '[': {
        c.enter('[');
        bool first = true;
        while (c.next_element(first)) check_value(c);
        c.leave();
        return;
    }
    case '"': c.parse_string(); return;
    case 't': c.parse_literal("true"); return;
    case 'f': c.parse_literal("false"); return;
    case 'n': c.parse_literal("null"); return;
    // A zero character stands for the end of the text; without this case check_number would be
    // asked to parse it.
    case '\0': c.fail("EOF while parsing a value");
    default: check_number(c); return;
    }
}

// One ["name", count] pair; none when it has another shape.
std::optional<PdfSource> read_label(Cursor& c) {
    // A label of the wrong shape is still read to its end, which leaves the cursor where the
    // caller's next_element expects it. Broken JSON throws, a wrong shape gives nullopt.
    if (c.peek() != '[') {
        check_value(c);
        return std::nullopt;
    }
    c.enter('[');
    bool first = true;
    bool good = true;
    size_t n = 0;
    PdfSource out;
    while (c.next_element(first)) {
        char p = c.peek();
        if (n == 0 && p == '"') {
            out.text = c.parse_string();
        } else if (n == 1 && (p == '-' || (p >= '0' && p <= '9'))) {
            size_t start = c.pos();
            json::NumberToken t = c.parse_number();
            uint64_t mag = 0;
            double wide = 0;
            if (t.integer && json::integer_magnitude(t, mag)) {
                // -0 counts as 0 and 4294967295 is the largest count. -1 or 4294967296 spoils the
                // label without being an error.
                if ((t.negative && mag != 0) || mag > UINT32_MAX) good = false;
                else out.page_count = static_cast<uint32_t>(mag);
            } else {
                if (!json::number_to_f64(t, wide)) c.fail_at("number out of range", start);
                good = false;
            }
        } else {
            check_value(c);
            good = false;
        }
        ++n;
    }
    c.leave();
    // n counts good and bad elements alike, so [] and ["a.pdf"] fail here on length, while a third
    // element has already cleared good.
    if (!good || n != 2) return std::nullopt;
    return out;
}

} // namespace

// Gives nullopt for text that is too long, is not an object, is broken at any point or has no
// usable page-labels list. An empty list is usable and gives an empty vector, so callers can tell
// it from no list.
std::optional<std::vector<PdfSource>> read_page_labels(std::string_view text) {
    if (text.size() > json::max_text_bytes) return std::nullopt;
    Cursor c(text);
    try {
        if (c.peek() != '{') return std::nullopt;
        c.enter('{');
        std::set<std::string, std::less<>> keys;
        std::optional<std::vector<PdfSource>> labels;
        bool first = true;
        while (c.next_member(first)) {
            std::string k = c.parse_key();
            if (!keys.insert(k).second) c.fail(fmt::format("duplicate field `{}`", k));
            if (k != "page-labels") {
                check_value(c);
                continue;
            }
            if (c.peek() != '[') {
                check_value(c);
                continue;
            }
            c.enter('[');
            std::vector<PdfSource> out;
            bool good = true;
            bool first_label = true;
            while (c.next_element(first_label)) {
                // One bad label drops the whole list. The rest is still checked, because an error
                // further on voids the whole text.
                if (!good) {
                    check_value(c);
                    continue;
                }
                if (auto label = read_label(c)) out.push_back(std::move(*label));
                else good = false;
            }
            c.leave();
            if (good) labels = std::move(out);
        }
        c.leave();
        c.skip_ws();
        // labels is handed over only once the whole text has proved well formed.
        if (!c.at_end()) return std::nullopt;
        return labels;
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

} // namespace qm::core
