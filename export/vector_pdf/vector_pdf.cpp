#include "qm/export/vector_pdf.hpp"
#include "qm/export/stop.hpp"

#include "qm/export/pdf_content.hpp"
#include "qm/export/same_file.hpp"
#include "qm/export/truetype.hpp"
#include "qm/platform/atomic_file.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <unistd.h>

namespace qm::exporter {
namespace {

namespace fs = std::filesystem;
using QOH = QPDFObjectHandle;

struct Failure {
    std::string text;
};

[[noreturn]] void fail(std::string text) { throw Failure{std::move(text)}; }

struct EmbeddedFont {
    TrueTypeFont font;
    QOH type0;
    QOH cid;
    std::set<std::uint16_t> used_glyphs;
};

struct FormEntry {
    std::string name;
    QOH object;
    float width = 0;
    float height = 0;
};

// Keeps a page's decoded content within the limit.
class LimitedBuffer : public Pipeline {
public:
    LimitedBuffer(std::string& out, std::uint64_t limit) : Pipeline("limited", nullptr), out_(out), limit_(limit) {}
    void write(unsigned char const* data, size_t len) override {
        if (out_.size() + len > limit_) throw Failure{"too large"};
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

private:
    std::string& out_;
    std::uint64_t limit_;
};

// The writer's output straight into the temporary, every write checked: a
// stdio stream would keep the last bytes until it is closed, where a full disk
// goes unnoticed and a cut-off file is published as the deck.
class TemporarySink : public Pipeline {
public:
    TemporarySink(platform::AtomicFile& file, const std::function<bool()>& stopped)
        : Pipeline("temporary", nullptr), file_(file), stopped_(stopped) {}
    void write(unsigned char const* data, size_t len) override {
        pending_.append(reinterpret_cast<const char*>(data), len);
        if (pending_.size() >= flush_bytes) flush();
    }
    void finish() override { flush(); }
    // A stop or a failed write (a full disk) is only noted here, and the rest
    // of the bytes dropped: QPDF writes and finishes pipelines where nothing
    // may throw; the caller fails after.
    bool stopped() const { return stopped_seen_; }
    const std::optional<std::string>& write_error() const { return write_error_; }

private:
    static constexpr size_t flush_bytes = size_t{1} << 16;
    void flush() {
        if (!stopped_seen_ && stopped_ && stopped_()) stopped_seen_ = true;
        if (stopped_seen_ || write_error_) return pending_.clear();
        if (pending_.empty()) return;
        auto written = file_.write(pending_);
        pending_.clear();
        if (!written)
            write_error_ =
                fmt::format("save {}: {}", file_.temp_path().string(), platform::error_cause(written.error()));
    }
    platform::AtomicFile& file_;
    const std::function<bool()>& stopped_;
    bool stopped_seen_ = false;
    std::optional<std::string> write_error_;
    std::string pending_;
};

// QPDF lists the pages recursively, one level of the stack per level of the
// tree, and walks a shared subtree once for every path to it. Pages nodes as
// deep as the engine goes (1024 on a path, the catalog's included) are kept
// and deeper ones cut off in this in-memory copy, as the engine leaves their
// pages out; so is a node listed below itself, which QPDF would refuse the
// whole file for. A tree that would take more walking than the engine allows
// is refused.
constexpr size_t max_tree_depth = 1024;
constexpr size_t max_tree_visits = size_t{1} << 22;

void bound_page_tree(QPDF& source) {
    QOH root = source.getRoot().getKey("/Pages");
    if (!root.isDictionary()) return;
    struct Level {
        QOH node;
        QOH kids;
        int next = 0;
        // The kids kept, gathered once something is cut: a new list for this
        // node alone, as another node may share the old one.
        std::vector<QOH> kept{};
        bool cut = false;
    };
    std::vector<Level> path;
    std::set<QPDFObjGen> on_path;
    auto enter = [&](QOH node) {
        if (node.isIndirect()) on_path.insert(node.getObjGen());
        QOH kids = node.getKey("/Kids");
        path.push_back(Level{node, kids});
    };
    enter(root);
    size_t visits = 0;
    while (!path.empty()) {
        Level& level = path.back();
        if (!level.kids.isArray() || level.next >= level.kids.getArrayNItems()) {
            if (level.cut) level.node.replaceKey("/Kids", QOH::newArray(level.kept));
            if (level.node.isIndirect()) on_path.erase(level.node.getObjGen());
            path.pop_back();
            continue;
        }
        const int at = level.next++;
        if (++visits > max_tree_visits) fail("load pdf: page tree too large");
        QOH kid = level.kids.getArrayItem(at);
        const bool inner = kid.isDictionary() && kid.hasKey("/Kids");
        if (inner && ((kid.isIndirect() && on_path.contains(kid.getObjGen())) || path.size() >= max_tree_depth)) {
            if (!level.cut) {
                for (int i = 0; i < at; ++i) level.kept.push_back(level.kids.getArrayItem(i));
                level.cut = true;
            }
            continue;
        }
        if (level.cut) level.kept.push_back(kid);
        if (inner) enter(kid);
    }
}

std::optional<float> number_of(QOH v) {
    if (v.isInteger()) return static_cast<float>(v.getIntValue());
    if (v.isReal()) return static_cast<float>(v.getNumericValue());
    return std::nullopt;
}

std::optional<std::array<float, 4>> read_pdf_rect(QOH v) {
    if (!v.isArray() || v.getArrayNItems() < 4) return std::nullopt;
    std::array<float, 4> r{};
    for (int i = 0; i < 4; ++i) {
        auto n = number_of(v.getArrayItem(i));
        if (!n) return std::nullopt;
        r[static_cast<std::size_t>(i)] = *n;
    }
    return r;
}

// Copies objects of the source into the output. Each object is reserved
// before its children are visited, from an explicit work list, so cycles end
// and deep chains need no deep recursion.
class ObjectCopier {
public:
    ObjectCopier(QPDF& source, QPDF& out) : source_(source), out_(out) {}

    QOH copy(QOH value) {
        QOH result = copy_value(value);
        while (!pending_.empty()) {
            const QPDFObjGen og = pending_.back();
            pending_.pop_back();
            QOH original = source_.getObject(og);
            QOH reserved = table_.at(og);
            if (original.isStream()) {
                // The stored bytes keep their filters; Length is set anew.
                QOH dict = copy_value(original.getDict().shallowCopy());
                auto raw = original.getRawStreamData();
                for (const auto& key : dict.getKeys())
                    if (key != "/Length" && key != "/Filter" && key != "/DecodeParms")
                        reserved.getDict().replaceKey(key, dict.getKey(key));
                reserved.replaceStreamData(
                    std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                    dict.hasKey("/Filter") ? dict.getKey("/Filter") : QOH::newNull(),
                    dict.hasKey("/DecodeParms") ? dict.getKey("/DecodeParms") : QOH::newNull());
            } else {
                out_.replaceReserved(reserved, copy_value(original.isIndirect() ? original.shallowCopy() : original));
            }
        }
        return result;
    }

private:
    QOH reserve(QOH ref) {
        const QPDFObjGen og = ref.getObjGen();
        if (auto it = table_.find(og); it != table_.end()) return it->second;
        // QPDF reads a reference to a missing object as null, as PDF says it is.
        QOH target = source_.getObject(og);
        if (target.isNull()) {
            table_.emplace(og, QOH::newNull());
            return QOH::newNull();
        }
        // A stream is made at once (empty) and filled later; other objects are reserved.
        QOH reserved = target.isStream() ? QOH::newStream(&out_) : QOH::newReserved(&out_);
        table_.emplace(og, reserved);
        pending_.push_back(og);
        return reserved;
    }

    // Direct values are nested only as deep as the parser allowed.
    QOH copy_value(QOH v) {
        if (v.isIndirect()) return reserve(v);
        if (v.isArray()) {
            std::vector<QOH> items;
            for (auto& item : v.getArrayAsVector()) items.push_back(copy_value(item));
            return QOH::newArray(items);
        }
        if (v.isDictionary()) {
            QOH d = QOH::newDictionary();
            for (const auto& key : v.getKeys()) d.replaceKey(key, copy_value(v.getKey(key)));
            return d;
        }
        return v.shallowCopy();
    }

    QPDF& source_;
    QPDF& out_;
    std::map<QPDFObjGen, QOH> table_;
    std::vector<QPDFObjGen> pending_;
};

QOH real(float v) { return QOH::newReal(encode_real(v)); }

QOH add_standard_font(QPDF& out, const char* base) {
    QOH d = QOH::newDictionary();
    d.replaceKey("/Type", QOH::newName("/Font"));
    d.replaceKey("/Subtype", QOH::newName("/Type1"));
    d.replaceKey("/BaseFont", QOH::newName(base));
    d.replaceKey("/Encoding", QOH::newName("/WinAnsiEncoding"));
    return out.makeIndirectObject(d);
}

EmbeddedFont write_embedded_font(QPDF& out, const FontBytes& bytes, const std::string& tag) {
    auto parsed = parse_truetype_font(bytes);
    if (!parsed) fail(parsed.error());
    QOH program = QOH::newStream(&out, std::string(bytes->begin(), bytes->end()));
    program.getDict().replaceKey("/Length1", QOH::newInteger(static_cast<long long>(bytes->size())));
    const std::string name = "/AAAAAA+BeVietnamPro-" + tag;
    const long long u = parsed->units_per_em ? parsed->units_per_em : 1;
    QOH descriptor = QOH::newDictionary();
    descriptor.replaceKey("/Type", QOH::newName("/FontDescriptor"));
    descriptor.replaceKey("/FontName", QOH::newName(name));
    descriptor.replaceKey("/Flags", QOH::newInteger(32));
    descriptor.replaceKey("/FontBBox", QOH::newArray({QOH::newInteger(0), QOH::newInteger(-(u / 5)), QOH::newInteger(u),
                                                      QOH::newInteger(4 * u / 5)}));
    descriptor.replaceKey("/ItalicAngle", QOH::newInteger(0));
    descriptor.replaceKey("/Ascent", QOH::newInteger(4 * u / 5));
    descriptor.replaceKey("/Descent", QOH::newInteger(-(u / 5)));
    descriptor.replaceKey("/CapHeight", QOH::newInteger(7 * u / 10));
    descriptor.replaceKey("/StemV", QOH::newInteger(80));
    descriptor.replaceKey("/FontFile2", program);
    QOH descriptor_ref = out.makeIndirectObject(descriptor);
    QOH info = QOH::newDictionary();
    info.replaceKey("/Registry", QOH::newString("Adobe"));
    info.replaceKey("/Ordering", QOH::newString("Identity"));
    info.replaceKey("/Supplement", QOH::newInteger(0));
    QOH cid = QOH::newDictionary();
    cid.replaceKey("/Type", QOH::newName("/Font"));
    cid.replaceKey("/Subtype", QOH::newName("/CIDFontType2"));
    cid.replaceKey("/BaseFont", QOH::newName(name));
    cid.replaceKey("/CIDSystemInfo", info);
    cid.replaceKey("/FontDescriptor", descriptor_ref);
    cid.replaceKey("/CIDToGIDMap", QOH::newName("/Identity"));
    cid.replaceKey("/DW", QOH::newInteger(600));
    QOH cid_ref = out.makeIndirectObject(cid);
    QOH type0 = QOH::newDictionary();
    type0.replaceKey("/Type", QOH::newName("/Font"));
    type0.replaceKey("/Subtype", QOH::newName("/Type0"));
    type0.replaceKey("/BaseFont", QOH::newName(name));
    type0.replaceKey("/Encoding", QOH::newName("/Identity-H"));
    type0.replaceKey("/DescendantFonts", QOH::newArray({cid_ref}));
    return {std::move(*parsed), out.makeIndirectObject(type0), cid_ref, {}};
}

void write_tounicode_cmap(QPDF& out, EmbeddedFont& f) {
    if (f.used_glyphs.empty()) return;
    std::map<std::uint16_t, std::uint32_t> back;
    for (std::uint32_t c = 32; c <= 0xFFFE; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto g = glyph_for_char(f.font, c);
        if (g != 0 && f.used_glyphs.contains(g)) back.emplace(g, c);
    }
    const std::uint32_t u = f.font.units_per_em ? f.font.units_per_em : 1;
    std::vector<QOH> widths;
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n";
    cmap += fmt::format("{} beginbfchar\n", f.used_glyphs.size());
    for (auto g : f.used_glyphs) {
        widths.push_back(QOH::newInteger(g));
        widths.push_back(QOH::newArray({QOH::newInteger(std::uint32_t{glyph_advance(f.font, g)} * 1000 / u)}));
        const auto it = back.find(g);
        cmap += fmt::format("<{:04x}> <{:04x}>\n", g, it == back.end() ? 0xFFFDu : it->second);
    }
    cmap += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\n" + std::string(21, ' ') +
            "end\nend\n";
    f.cid.replaceKey("/W", QOH::newArray(widths));
    f.type0.replaceKey("/ToUnicode", QOH::newStream(&out, cmap));
}

// The first value of `key` on the page or up its Parent chain (33 dictionaries at most).
QOH inherited(QOH page, const char* key, std::size_t limit = 33) {
    for (std::size_t i = 0; i < limit && page.isDictionary(); ++i) {
        if (page.hasKey(key)) return page.getKey(key);
        QOH parent = page.getKey("/Parent");
        if (!parent.isIndirect()) break;
        page = parent;
    }
    return QOH::newNull();
}

std::string decoded_page_content(QOH page, std::size_t index) {
    if (!page.hasKey("/Contents")) fail(fmt::format("load pdf: trang {}: thiếu /Contents", index + 1));
    QOH contents = page.getKey("/Contents");
    std::vector<QOH> streams;
    auto referenced = [&](QOH ref) {
        if (ref.isNull()) fail("content ref?");
        return ref;
    };
    if (contents.isArray()) {
        for (auto& item : contents.getArrayAsVector())
            if (item.isIndirect() && referenced(item).isStream()) streams.push_back(item);
    } else if (contents.isIndirect()) {
        if (referenced(contents).isStream()) streams.push_back(contents);
    } else {
        fail("Contents kiểu lạ");
    }
    std::string out;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (i) out += '\n';  // a stream that does not end in white space must not run into the next
        const std::uint64_t room = k_max_page_content_bytes - std::min<std::uint64_t>(out.size(), k_max_page_content_bytes);
        std::string piece;
        LimitedBuffer sink(piece, room);
        bool ok = false;
        try {
            bool attempted = false;
            ok = streams[i].pipeStreamData(&sink, &attempted, 0, qpdf_dl_all, true, false);
        } catch (const Failure&) {
            fail(fmt::format("load pdf: trang {}: nội dung giải nén vượt quá 256 MiB", index + 1));
        }
        if (!ok) fail(fmt::format("load pdf: trang {}: không giải mã được nội dung", index + 1));
        out += piece;
    }
    return out;
}

// Where a source page lies and how it turns: the box (CropBox cut to the
// MediaBox, inherited), its size as drawn and the matrix that turns it as a
// viewer would and moves the box's corner to the origin.
struct SourceGeometry {
    QOH page;
    std::array<float, 4> box{};
    float width = 0;
    float height = 0;
    std::array<float, 6> matrix{1, 0, 0, 1, 0, 0};
};

// A /Rotate as the engine reads it: an integer, or a real cut to one (90.0
// turns the page as 90 does). Nothing for other values.
std::optional<long long> rotate_value(QOH v) {
    if (v.isInteger()) return v.getIntValue();
    if (v.isReal()) {
        const double d = v.getNumericValue();
        if (std::isfinite(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
    }
    return std::nullopt;
}

SourceGeometry source_geometry(const std::vector<QPDFPageObjectHelper>& pages, std::uint32_t index) {
    if (index >= pages.size()) fail(fmt::format("thiếu trang {}", index));
    SourceGeometry g;
    g.page = pages[index].getObjectHandle();
    std::optional<std::array<float, 4>> crop, media;
    std::optional<long long> rotate;
    if (g.page.isDictionary()) {
        QOH node = g.page;
        for (int i = 0; i < 33 && node.isDictionary() && !(crop && media && rotate); ++i) {
            if (!crop && node.hasKey("/CropBox")) crop = read_pdf_rect(node.getKey("/CropBox"));
            if (!media && node.hasKey("/MediaBox")) media = read_pdf_rect(node.getKey("/MediaBox"));
            if (!rotate && node.hasKey("/Rotate")) rotate = rotate_value(node.getKey("/Rotate"));
            QOH parent = node.getKey("/Parent");
            if (!parent.isIndirect()) break;
            node = parent;
        }
    }
    // Boxes stored corner to corner the other way, or a crop box reaching past
    // the media box, are shown as viewers (and the canvas) show them.
    const auto box = shown_page_box(media, crop);
    if (!box) fail("trang thiếu MediaBox/CropBox");
    g.box = *box;
    const auto [x0, y0, x1, y1] = *box;
    // Turned as the engine turns it for the canvas, also for a value that is
    // no multiple of 90.
    const int rotation = shown_rotation(rotate.value_or(0));
    g.width = x1 - x0;
    g.height = y1 - y0;
    if (rotation == 90 || rotation == 270) std::swap(g.width, g.height);
    g.matrix = {1, 0, 0, 1, -x0, -y0};
    if (rotation == 90) g.matrix = {0, -1, 1, 0, -y0, x1};
    else if (rotation == 180) g.matrix = {-1, 0, 0, -1, x1, y1};
    else if (rotation == 270) g.matrix = {0, 1, -1, 0, y1, -x0};
    return g;
}

QOH copied_resources(ObjectCopier& copier, QOH page) {
    QOH resources = inherited(page, "/Resources");
    return resources.isDictionary() ? copier.copy(resources) : QOH::newDictionary();
}

// A shown annotation's normal appearance and where it goes on the page.
struct Appearance {
    QOH stream;
    std::array<float, 6> placement{};  // maps the appearance's box onto the annotation's rectangle
    QOH layer;                          // the annotation's /OC: shown only while that layer is
};

std::array<float, 6> matrix_of(QOH v) {
    std::array<float, 6> m{1, 0, 0, 1, 0, 0};
    if (!v.isArray() || v.getArrayNItems() != 6) return m;
    for (int i = 0; i < 6; ++i) {
        auto n = number_of(v.getArrayItem(i));
        if (!n) return {1, 0, 0, 1, 0, 0};
        m[static_cast<std::size_t>(i)] = *n;
    }
    return m;
}

// The annotations a viewer shows on the page, as the canvas and the images
// draw them: each with a normal appearance, not hidden, not kept from view,
// not a pop-up (the appearance of a state names its entry by /AS).
std::vector<Appearance> shown_appearances(QOH page) {
    std::vector<Appearance> shown;
    QOH annots = page.isDictionary() ? page.getKey("/Annots") : QOH::newNull();
    if (!annots.isArray()) return shown;
    for (auto& annot : annots.getArrayAsVector()) {
        if (!annot.isDictionary() || annot.getKey("/Subtype").isNameAndEquals("/Popup")) continue;
        QOH flags = annot.getKey("/F");
        if (flags.isInteger() && (flags.getIntValue() & (2 | 32)) != 0) continue;
        QOH normal = annot.getKey("/AP").isDictionary() ? annot.getKey("/AP").getKey("/N") : QOH::newNull();
        if (normal.isDictionary() && !normal.isStream()) {
            QOH state = annot.getKey("/AS");
            normal = state.isName() ? normal.getKey(state.getName()) : QOH::newNull();
        }
        if (!normal.isStream()) continue;
        const auto rect = read_pdf_rect(annot.getKey("/Rect"));
        const auto bbox = read_pdf_rect(normal.getDict().getKey("/BBox"));
        if (!rect || !bbox) continue;
        // The box as the appearance's matrix turns it, then fitted to the rectangle.
        const auto m = matrix_of(normal.getDict().getKey("/Matrix"));
        float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
        for (float x : {(*bbox)[0], (*bbox)[2]})
            for (float y : {(*bbox)[1], (*bbox)[3]}) {
                const float tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
                lo_x = std::min(lo_x, tx), hi_x = std::max(hi_x, tx);
                lo_y = std::min(lo_y, ty), hi_y = std::max(hi_y, ty);
            }
        const float rx0 = std::min((*rect)[0], (*rect)[2]), rx1 = std::max((*rect)[0], (*rect)[2]);
        const float ry0 = std::min((*rect)[1], (*rect)[3]), ry1 = std::max((*rect)[1], (*rect)[3]);
        if (!(hi_x - lo_x > 0) || !(hi_y - lo_y > 0) || !std::isfinite(hi_x - lo_x) || !std::isfinite(hi_y - lo_y))
            continue;
        const float sx = (rx1 - rx0) / (hi_x - lo_x), sy = (ry1 - ry0) / (hi_y - lo_y);
        const std::array<float, 6> placement{sx, 0, 0, sy, rx0 - lo_x * sx, ry0 - lo_y * sy};
        if (!std::all_of(placement.begin(), placement.end(), [](float v) { return std::isfinite(v); })) continue;
        QOH layer = annot.getKey("/OC");
        shown.push_back({normal, placement, layer.isDictionary() ? layer : QOH::newNull()});
    }
    return shown;
}

FormEntry make_form(ObjectCopier& copier, QPDF& out, const std::vector<QPDFPageObjectHelper>& pages,
                    std::uint32_t index, std::uint32_t number) {
    FormEntry entry;
    entry.name = fmt::format("X{}", number);
    const SourceGeometry g = source_geometry(pages, index);
    entry.width = g.width;
    entry.height = g.height;
    const std::string content = decoded_page_content(g.page, index);
    QOH copied = copied_resources(copier, g.page);
    const auto [x0, y0, x1, y1] = g.box;
    QOH box = QOH::newArray({real(x0), real(y0), real(x1), real(y1)});
    auto form_of = [&](std::string bytes, QOH resources, const std::array<float, 6>& m) {
        QOH form = QOH::newStream(&out, std::move(bytes));
        QOH d = form.getDict();
        d.replaceKey("/Type", QOH::newName("/XObject"));
        d.replaceKey("/Subtype", QOH::newName("/Form"));
        d.replaceKey("/FormType", QOH::newInteger(1));
        d.replaceKey("/BBox", box.shallowCopy());
        std::vector<QOH> matrix;
        for (float v : m) matrix.push_back(real(v));
        d.replaceKey("/Matrix", QOH::newArray(matrix));
        d.replaceKey("/Resources", resources);
        return form;
    };
    auto appearances = shown_appearances(g.page);
    if (appearances.empty()) {
        entry.object = form_of(content, copied, g.matrix);
        return entry;
    }
    // The page in a form of its own, so that whatever state its content
    // leaves cannot move the annotations drawn over it.
    QOH xobjects = QOH::newDictionary();
    xobjects.replaceKey("/P", form_of(content, copied, {1, 0, 0, 1, 0, 0}));
    ContentOps ops{{{Operand::n("P")}, "Do"}};
    QOH properties = QOH::newDictionary();
    for (std::size_t i = 0; i < appearances.size(); ++i) {
        const std::string name = fmt::format("A{}", i + 1);
        QOH appearance = copier.copy(appearances[i].stream);
        if (!appearance.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
            appearance.getDict().replaceKey("/Subtype", QOH::newName("/Form"));
        xobjects.replaceKey("/" + name, appearance);
        std::vector<Operand> m;
        for (float v : appearances[i].placement) m.push_back(Operand::r(v));
        const bool layered = !appearances[i].layer.isNull();
        if (layered) {
            properties.replaceKey("/" + name, copier.copy(appearances[i].layer));
            ops.push_back({{Operand::n("OC"), Operand::n(name)}, "BDC"});
        }
        ops.push_back({{}, "q"});
        ops.push_back({std::move(m), "cm"});
        ops.push_back({{Operand::n(name)}, "Do"});
        ops.push_back({{}, "Q"});
        if (layered) ops.push_back({{}, "EMC"});
    }
    QOH resources = QOH::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    if (!properties.getKeys().empty()) resources.replaceKey("/Properties", properties);
    entry.object = form_of(encode_content(ops), resources, g.matrix);
    return entry;
}

// Counts the saves and text objects of a content stream as it is read.
class NestingCheck : public QOH::ParserCallbacks {
public:
    void handleObject(QOH obj, size_t, size_t) override {
        if (!obj.isOperator()) return;
        const std::string& o = obj.getOperatorValue();
        long* depth = o == "q" || o == "Q" ? &saves : o == "BT" || o == "ET" ? &texts : nullptr;
        if (!depth) return;
        *depth += o == "q" || o == "BT" ? 1 : -1;
        if (*depth < 0) {
            broken = true;
            terminateParsing();
        }
    }
    void handleEOF() override {}
    long saves = 0, texts = 0;
    bool broken = false;
};

// A page whose content restores every state it saves and closes every text
// object can be drawn straight into a slide's page between our own q and Q;
// any other needs a form to keep its state from leaking into the marks.
bool draws_in_balance(QPDF& scratch, const std::string& content) {
    NestingCheck check;
    const auto warnings_before = scratch.getWarnings().size();
    QOH stream = QOH::newStream(&scratch, content);
    bool read = true;
    try {
        QOH::parseContentStream(stream, &check);
    } catch (const std::exception&) {
        read = false;
    }
    stream.replaceStreamData("", QOH::newNull(), QOH::newNull());  // the bytes are not needed again
    if (!read) return false;
    return !check.broken && check.saves == 0 && check.texts == 0 && scratch.getWarnings().size() == warnings_before;
}

// A source page drawn without a form: its copied content streams go into the
// slide page's own Contents, between a frame and the marks.
struct DirectPage {
    bool usable = false;
    SourceGeometry geometry;
    std::vector<QOH> streams;
};

DirectPage make_direct_page(ObjectCopier& copier, QPDF& scratch, const std::vector<QPDFPageObjectHelper>& pages,
                            std::uint32_t index) {
    DirectPage d;
    d.geometry = source_geometry(pages, index);
    // Annotations are drawn over the page in its form.
    if (!shown_appearances(d.geometry.page).empty()) return d;
    if (!draws_in_balance(scratch, decoded_page_content(d.geometry.page, index))) return d;
    // The same streams decoded_page_content read, each copied once per export.
    QOH contents = d.geometry.page.getKey("/Contents");
    std::vector<QOH> refs = contents.isArray() ? contents.getArrayAsVector() : std::vector<QOH>{contents};
    for (auto& ref : refs)
        if (ref.isIndirect() && ref.isStream()) d.streams.push_back(copier.copy(ref));
    d.usable = true;
    return d;
}

// `base` or, when the dictionary already holds that name, base_1, base_2, …
std::string free_name(const std::string& base, const std::set<std::string>& taken) {
    std::string name = base;
    for (int n = 1; taken.contains("/" + name); ++n) name = fmt::format("{}_{}", base, n);
    return name;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(fmt::format("load pdf: {}: {}", path, std::strerror(errno)));
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) fail(fmt::format("load pdf: {}: read failed", path));
    return bytes;
}

void print_warnings(QPDF& q, const std::function<void(const std::string&)>& log) {
    for (const auto& w : q.getWarnings()) {
        const std::string line = fmt::format("[export] {}\n", w.what());
        if (log)
            log(line);
        else
            std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

} // namespace

std::expected<void, std::string> export_vector_pdf(const std::string& source_path,
                                                   const std::vector<core::Slide>& slides,
                                                   const PdfExportOptions& options, const fs::path& destination) {
    if (names_same_file(source_path, destination)) return std::unexpected(std::string("trùng PDF gốc"));
    QPDF source;
    QPDF out;
    source.setSuppressWarnings(true);
    out.setSuppressWarnings(true);
    try {
        const std::string bytes = read_whole(source_path);
        try {
            source.processMemoryFile(source_path.c_str(), bytes.data(), bytes.size());
        } catch (const std::exception& e) {
            fail(fmt::format("load pdf: {}", e.what()));
        }
        out.emptyPDF();
        bound_page_tree(source);
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();

        const std::array<QOH, 2> standard{add_standard_font(out, "/Helvetica"), add_standard_font(out, "/Helvetica-Bold")};
        std::optional<std::array<EmbeddedFont, 2>> embedded;
        if (options.fonts)
            embedded = std::array<EmbeddedFont, 2>{write_embedded_font(out, options.fonts->first, "BVP-R"),
                                                   write_embedded_font(out, options.fonts->second, "BVP-B")};

        const float W = static_cast<float>(options.width), H = static_cast<float>(options.height);
        const float scale = W / 1920;
        MarkWriterState state;
        state.add_opacity_state = [&](std::uint32_t percent) {
            QOH gs = QOH::newDictionary();
            gs.replaceKey("/Type", QOH::newName("/ExtGState"));
            gs.replaceKey("/ca", real(static_cast<float>(percent) / 100));
            gs.replaceKey("/CA", real(static_cast<float>(percent) / 100));
            return out.makeIndirectObject(gs).getObjectID();
        };
        std::map<std::string, QOH> states_by_name;
        if (embedded)
            state.embedded_fonts = std::array<PdfTextFace, 2>{PdfTextFace{&(*embedded)[0].font, &(*embedded)[0].used_glyphs},
                                                              PdfTextFace{&(*embedded)[1].font, &(*embedded)[1].used_glyphs}};
        std::map<std::uint32_t, FormEntry> form_cache;
        std::uint32_t next_form_number = 1;
        // One copier for the whole export: what the source's pages share
        // (fonts, images, colour spaces) is written once and stays shared.
        ObjectCopier copier(source, out);
        // Which layers are seen: without the source's settings a viewer shows
        // every layer the copied pages use, those the source hides included.
        if (QOH layers = source.getRoot().getKey("/OCProperties"); layers.isDictionary())
            out.getRoot().replaceKey("/OCProperties", copier.copy(layers));

        // A slide holding one page draws that page's own content streams
        // (copied once, shared by every slide that shows the page alone)
        // between a small frame stream and the marks, with no form between.
        std::map<std::uint32_t, DirectPage> direct_pages;
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        // Frames and endings with the same bytes are one stream.
        std::map<std::string, QOH> shared_streams;
        auto shared_stream = [&](std::string bytes) {
            auto it = shared_streams.find(bytes);
            if (it == shared_streams.end()) {
                QOH stream = QOH::newStream(&out, bytes);
                it = shared_streams.emplace(std::move(bytes), stream).first;
            }
            return it->second;
        };
        auto fonts_of_marks = [&] {
            return std::array<QOH, 2>{embedded ? (*embedded)[0].type0 : standard[0],
                                      embedded ? (*embedded)[1].type0 : standard[1]};
        };

        QOH page_tree = out.getRoot().getKey("/Pages");
        std::vector<QOH> kids;
        for (const auto& slide : slides) {
            if (options.stopped && options.stopped()) fail(std::string(k_export_stopped_text));
            const DirectPage* direct = nullptr;
            std::optional<ContentOps> frame;
            if (slide.items.size() == 1) {
                const std::uint32_t index = slide.items[0].page;
                auto it = direct_pages.find(index);
                if (it == direct_pages.end())
                    it = direct_pages.emplace(index, make_direct_page(copier, scratch, pages, index)).first;
                if (it->second.usable) {
                    const SourceGeometry& g = it->second.geometry;
                    frame = placed_page_frame(slide.items[0], g.width, g.height, W, H);
                    if (frame) direct = &it->second;
                }
            }
            QOH page = QOH::newDictionary();
            page.replaceKey("/Type", QOH::newName("/Page"));
            page.replaceKey("/MediaBox", QOH::newArray({QOH::newInteger(0), QOH::newInteger(0), real(W), real(H)}));
            if (direct) {
                const SourceGeometry& g = direct->geometry;
                // What a form would add: its matrix and its box as a clip.
                const auto [x0, y0, x1, y1] = g.box;
                if (g.matrix != std::array<float, 6>{1, 0, 0, 1, 0, 0}) {
                    std::vector<Operand> m;
                    for (float v : g.matrix) m.push_back(Operand::r(v));
                    frame->push_back({std::move(m), "cm"});
                }
                frame->push_back({{Operand::r(x0), Operand::r(y0), Operand::r(x1 - x0), Operand::r(y1 - y0)}, "re"});
                frame->push_back({{}, "W"});
                frame->push_back({{}, "n"});

                ContentOps marks;
                std::vector<std::string> state_names;
                for (const auto& mark : slide.marks) write_mark_operators(marks, mark, W, H, scale, state, state_names);

                // The page's resources are the source page's, with the marks'
                // fonts and opacity states added under names it does not use.
                QOH source_resources = copied_resources(copier, g.page);
                QOH resources = QOH::newDictionary();
                for (const auto& key : source_resources.getKeys())
                    resources.replaceKey(key, source_resources.getKey(key));
                std::map<std::string, std::string> renamed;
                auto add_resources = [&](const char* category, const std::vector<std::pair<std::string, QOH>>& ours) {
                    QOH theirs = resources.getKey(category);
                    QOH merged = QOH::newDictionary();
                    std::set<std::string> taken;
                    if (theirs.isDictionary()) {
                        taken = theirs.getKeys();
                        for (const auto& key : taken) merged.replaceKey(key, theirs.getKey(key));
                    }
                    for (const auto& [name, object] : ours) {
                        const std::string free = free_name(name, taken);
                        taken.insert("/" + free);
                        renamed[name] = free;
                        merged.replaceKey("/" + free, object);
                    }
                    resources.replaceKey(category, merged);
                };
                if (!state_names.empty()) {
                    std::vector<std::pair<std::string, QOH>> states;
                    for (const auto& [percent, entry] : state.opacity_states)
                        if (std::find(state_names.begin(), state_names.end(), entry.first) != state_names.end())
                            states.emplace_back(entry.first, out.getObject(entry.second, 0));
                    add_resources("/ExtGState", states);
                }
                const auto fonts = fonts_of_marks();
                add_resources("/Font", {{"F1", fonts[0]}, {"F2", fonts[1]}});
                if (!resources.hasKey("/ProcSet"))
                    resources.replaceKey("/ProcSet", QOH::newArray({QOH::newName("/PDF"), QOH::newName("/Text")}));
                for (auto& o : marks)
                    if ((o.op == "Tf" || o.op == "gs") && !o.operands.empty() && renamed.contains(o.operands[0].bytes))
                        o.operands[0].bytes = renamed.at(o.operands[0].bytes);

                std::vector<QOH> contents{shared_stream(encode_content(*frame) + "\n")};
                contents.insert(contents.end(), direct->streams.begin(), direct->streams.end());
                // The line feed ends whatever the page's last stream left open
                // (a comment, a token) before the restore.
                contents.push_back(shared_stream(marks.empty() ? "\nQ" : "\nQ\n" + encode_content(marks)));
                page.replaceKey("/Resources", resources);
                page.replaceKey("/Contents", QOH::newArray(contents));
            } else {
                ContentOps ops;
                std::vector<std::string> form_names, state_names;
                std::vector<const core::PlacedPage*> order;
                for (const auto& p : slide.items) order.push_back(&p);
                std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->z < b->z; });
                std::map<std::string, QOH> xobjects;
                for (const auto* p : order) {
                    auto it = form_cache.find(p->page);
                    if (it == form_cache.end())
                        it = form_cache.emplace(p->page, make_form(copier, out, pages, p->page, next_form_number++)).first;
                    form_names.push_back(it->second.name);
                    xobjects.emplace(it->second.name, it->second.object);
                    // The lowest page lies on the empty slide; every later one covers what is under it.
                    if (p != order.front()) append_page_backing(ops, *p, W, H);
                    append_placed_page(ops, *p, it->second.name, it->second.width, it->second.height, W, H);
                }
                for (const auto& mark : slide.marks) write_mark_operators(ops, mark, W, H, scale, state, state_names);
                QOH content = QOH::newStream(&out, encode_content(ops));

                QOH resources = QOH::newDictionary();
                if (!xobjects.empty()) {
                    QOH x = QOH::newDictionary();
                    for (auto& [name, obj] : xobjects) x.replaceKey("/" + name, obj);
                    resources.replaceKey("/XObject", x);
                }
                if (!state_names.empty()) {
                    QOH g = QOH::newDictionary();
                    for (const auto& [percent, entry] : state.opacity_states)
                        if (std::find(state_names.begin(), state_names.end(), entry.first) != state_names.end())
                            g.replaceKey("/" + entry.first, out.getObject(entry.second, 0));
                    resources.replaceKey("/ExtGState", g);
                }
                const auto fonts_ = fonts_of_marks();
                QOH fonts = QOH::newDictionary();
                fonts.replaceKey("/F1", fonts_[0]);
                fonts.replaceKey("/F2", fonts_[1]);
                resources.replaceKey("/Font", fonts);
                resources.replaceKey("/ProcSet", QOH::newArray({QOH::newName("/PDF"), QOH::newName("/Text")}));
                page.replaceKey("/Resources", resources);
                page.replaceKey("/Contents", content);
            }
            page.replaceKey("/Parent", page_tree);
            kids.push_back(out.makeIndirectObject(page));
        }
        page_tree.replaceKey("/Kids", QOH::newArray(kids));
        page_tree.replaceKey("/Count", QOH::newInteger(static_cast<long long>(kids.size())));
        if (embedded)
            for (auto& f : *embedded) write_tounicode_cmap(out, f);

        // Chosen through a link, the deck replaces the file the link names.
        auto part = platform::AtomicFile::create(platform::write_target(destination), 0666);
        if (!part) fail(fmt::format("save {}: {}", destination.string(), part.error()));
        const std::string temp = part->temp_path().string();
        try {
            TemporarySink sink(*part, options.stopped);
            QPDFWriter writer(out);
            writer.setOutputPipeline(&sink);
            writer.setMinimumPDFVersion("1.5");
            // Streams made here (forms, slide contents, faces, maps) are
            // Flate-compressed and the small objects go into object streams,
            // so a deck stays near the size of the pages it copies; copied
            // streams keep the encoding they had in the source.
            writer.setCompressStreams(true);
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setObjectStreamMode(qpdf_o_generate);
            if (options.writing) options.writing();
            writer.write();
            if (sink.stopped()) fail(std::string(k_export_stopped_text));
            if (sink.write_error()) fail(*sink.write_error());
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& e) {
            fail(fmt::format("save {}: {}", temp, e.what()));
        }
        if (auto closed = part->sync_and_close(); !closed) fail(fmt::format("save {}: {}", temp, closed.error()));
        // The last point of stopping: the whole deck waits in the temporary,
        // which goes with the failure; the destination keeps its bytes.
        const bool publish = options.may_publish ? options.may_publish() : !(options.stopped && options.stopped());
        if (!publish) fail(std::string(k_export_stopped_text));
        // The system's cause alone; the temporary is gone after a failed rename.
        if (auto done = part->publish_synced(); !done) fail(fmt::format("rename {}: {}", temp, done.error()));
        platform::sync_folder(part->final_path().parent_path().empty() ? fs::path(".") : part->final_path().parent_path());
        print_warnings(source, options.log);
        print_warnings(out, options.log);
        return {};
    } catch (const Failure& f) {
        print_warnings(source, options.log);
        return std::unexpected(f.text);
    } catch (const std::exception& e) {
        print_warnings(source, options.log);
        return std::unexpected(fmt::format("load pdf: {}", e.what()));
    }
}

} // namespace qm::exporter
