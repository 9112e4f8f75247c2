// Files other programs write badly or attackers write on purpose. QPDF makes
// the documents; where it would mend the very fault under test (page trees it
// rewrites, object streams it lays out itself) the bytes are put together here.
#include "qm/fixtures/pdf_builder.hpp"

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace qm::fixtures {
namespace {

// Writes the document with its streams untouched, so faults set up through QPDF objects survive
// into the bytes. The ID is derived from the content, not from the time, which keeps the output
// repeatable.
std::string write_preserving(QPDF& pdf) {
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.setDeterministicID(true);
    // Stream data goes out as it is: never decoded, recompressed or checked.
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
    // Objects stay at the top level of the file instead of being packed into object streams.
    w.setObjectStreamMode(qpdf_o_disable);
    w.write();
    // The buffer is ready only after write(). The explicit length matters because stream data can
    // contain zero bytes.
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// The handle shares the object with the document, so replacing a key on it changes the page tree
// itself.
QPDFObjectHandle pages_root(QPDF& pdf) { return pdf.getRoot().getKey("/Pages"); }

// The extra entries are pasted in verbatim before the closing brackets.
std::string page_dict(int parent, const std::string& extra = {}) {
    return fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 300 200] {}>>", parent, extra);
}

// A classic file of numbered object bodies, with a cross-reference table.
std::string classic_file(const std::map<int, std::string>& objects, int root) {
    // The comment line of high bytes marks the file as binary for tools that would otherwise treat
    // it as text.
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, size_t> offsets;
    for (const auto& [n, body] : objects) {
        // The offset is taken before the object is appended, so it points at the object number.
        offsets[n] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    }
    // /Size is one more than the highest object number, not the number of objects: objects 1 to 5
    // and 10 give 11. The map's ordering puts the highest last.
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    const size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
    for (int n = 1; n < size; ++n) {
        auto it = offsets.find(n);
        // Numbers missing from the map become free entries. Entries must be exactly 20 bytes,
        // which is why a space stands before the newline.
        out += it == offsets.end() ? std::string("0000000000 00000 f \n") : fmt::format("{:010} 00000 n \n", it->second);
    }
    out += fmt::format("trailer\n<< /Size {} /Root {} 0 R >>\nstartxref\n{}\n%%EOF\n", size, root, xref);
    return out;
}

// compressBound gives the worst-case size, so one call is enough. compress2 then sets len to the
// bytes really written, and the string is cut to that.
std::string zlib_compress(std::string_view data) {
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    std::string out(len, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(len);
    return out;
}

// A zlib stream of `copies` times `chunk`, without ever holding the whole
// input: after a full flush deflate starts afresh, so every copy compresses
// to the same bytes, and the checksum of the repeats is combined.
std::string repeated_zlib(std::string_view chunk, uint64_t copies) {
    // Zeroing the struct selects zlib's default allocators, which deflateInit reads.
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflate failed");
    std::string head(64, '\0'), block(compressBound(static_cast<uLong>(chunk.size())) + 64, '\0');
    // The zlib header comes out with the first block; take it apart by
    // compressing one empty full flush first.
    z.next_out = reinterpret_cast<Bytef*>(head.data());
    z.avail_out = static_cast<uInt>(head.size());
    // The output is the two-byte zlib header plus an empty flushed block. Once it is out of the
    // way, the next call yields bytes that can be repeated without repeating the header.
    deflate(&z, Z_FULL_FLUSH);
    head.resize(head.size() - z.avail_out);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    // A full flush ends on a byte boundary and drops the history, so the block refers to nothing
    // before it and can follow itself any number of times.
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    // The stream is dropped without Z_FINISH, because the final block and the checksum are added
    // by hand below.
    deflateEnd(&z);

    std::string out = head;
    out.reserve(head.size() + block.size() * copies + 16);
    for (uint64_t i = 0; i < copies; ++i) out += block;
    // The length is given because the second byte is zero and would end a plain C string.
    out += std::string("\x03\x00", 2);  // an empty final fixed block
    uLong one = adler32(1, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    // 1 is the Adler-32 value of empty input, so zero copies would also get a correct checksum.
    uLong sum = 1;
    // Doubling: the checksum of 2^k copies from that of 2^(k-1).
    uLong power = one;
    uint64_t power_len = chunk.size();
    // Walks the bits of copies. For 5, binary 101, the first pass adds one copy, the second only
    // doubles, and the third adds four. This takes about log2(copies) steps and never touches the
    // inflated data.
    for (uint64_t n = copies; n; n >>= 1) {
        if (n & 1) sum = adler32_combine64(sum, power, static_cast<z_off64_t>(power_len));
        power = adler32_combine64(power, power, static_cast<z_off64_t>(power_len));
        power_len *= 2;
    }
    // zlib stores the checksum with the highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((sum >> shift) & 0xff);
    return out;
}

} // namespace

std::string page_listed_twice() {
    PdfBuilder doc;
    auto first = doc.add_page({a4, 0, "BT /F1 24 Tf 72 700 Td (first) Tj ET"});
    auto second = doc.add_page({a4, 0, "BT /F1 24 Tf 72 700 Td (second) Tj ET"});
    auto root = pages_root(doc.qpdf());
    // Both entries refer to the same page object, so this is one page listed twice, not a page and
    // its copy. /Count is set to 3 to agree with the list.
    root.replaceKey("/Kids", QPDFObjectHandle::newArray({first, first, second}));
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
    return write_preserving(doc.qpdf());
}

// Puts the last `nested` pages in an inner object stream that is itself listed inside an outer
// one. With 5 pages and 2 nested, objects 10 to 12 go in the outer stream and 13 and 14 in the
// inner. A negative or too large `nested` means all pages.
std::string nested_object_streams(int page_count, int nested) {
    if (nested < 0 || nested > page_count) nested = page_count;
    // Objects 1 to 6 have fixed roles and pages start at 10; 7 to 9 stay unused and get free rows
    // in the cross-reference stream.
    const int first_page = 10, outer = 5, inner = 6, catalog = 1, tree = 2, content = 3, font = 4;
    auto page = [&](int) {
        return fmt::format(
            "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 300 200] /Contents {} 0 R "
            "/Resources << /Font << /F1 {} 0 R >> >> >>",
            tree, content, font);
    };
    // Returns the number and offset pairs followed by the bodies. Offsets count from the first
    // body, so the header's length, handed back through `header`, becomes /First.
    auto object_stream = [](const std::vector<std::pair<int, std::string>>& objects, std::string& header) {
        std::string data;
        header.clear();
        for (const auto& [n, body] : objects) {
            // The size is read before the body is added: the first object gets 0, the second the
            // length of the first body plus its newline.
            header += fmt::format("{} {} ", n, data.size());
            data += body + "\n";
        }
        return header + data;
    };
    std::vector<std::pair<int, std::string>> inner_objects, outer_objects;
    for (int i = page_count - nested; i < page_count; ++i) inner_objects.emplace_back(first_page + i, page(i));
    std::string inner_header;
    const std::string inner_data = object_stream(inner_objects, inner_header);
    for (int i = 0; i < page_count - nested; ++i) outer_objects.emplace_back(first_page + i, page(i));
    // The inner stream is listed as an object of the outer one, where only
    // its dictionary fits; its data sits in the file body all the same.
    outer_objects.emplace_back(inner, fmt::format("<< /Type /ObjStm /N {} /First {} /Length {} >>",
                                                  inner_objects.size(), inner_header.size(), inner_data.size()));
    std::string outer_header;
    // This call fills outer_header, so it has to run before the dictionaries below read its size.
    // Only the outer stream is compressed.
    const std::string outer_data = zlib_compress(object_stream(outer_objects, outer_header));

    std::string kids;
    for (int i = 0; i < page_count; ++i) kids += fmt::format("{} 0 R ", first_page + i);
    const std::string text = "BT /F1 24 Tf 40 90 Td (nested) Tj ET";
    // These are the objects written directly in the file body. The inner stream is among them
    // although the outer stream lists it too.
    std::map<int, std::string> plain{
        {catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree)},
        {tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, page_count)},
        {content, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text)},
        {font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
        {outer, fmt::format("<< /Type /ObjStm /N {} /First {} /Filter /FlateDecode /Length {} >>\nstream\n",
                            outer_objects.size(), outer_header.size(), outer_data.size()) +
                    outer_data + "\nendstream"},
        {inner, fmt::format("<< /Type /ObjStm /N {} /First {} /Length {} >>\nstream\n", inner_objects.size(),
                            inner_header.size(), inner_data.size()) +
                    inner_data + "\nendstream"},
    };
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, size_t> offsets;
    for (const auto& [n, body] : plain) {
        offsets[n] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
    }
    // The cross-reference stream takes the number after the last page; with 5 pages that is 15,
    // and /Size is 16.
    const int xref_num = first_page + page_count;
    const int size = xref_num + 1;
    const size_t xref_offset = out.size();
    std::string rows;
    // Rows are 7 bytes, matching /W [1 4 2], with the high byte first. Type 0 is free, 1 gives a
    // file offset, and 2 gives the containing stream and the index within it.
    auto row = [&](int type, uint64_t field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field2 >> shift) & 0xff);
        rows += static_cast<char>((field3 >> 8) & 0xff);
        rows += static_cast<char>(field3 & 0xff);
    };
    // The order of the tests matters. The inner stream also has an offset, so it must be caught
    // before the offset test to be listed as a member of the outer one. With 5 pages and 2 nested
    // it gets index 3 in object 5, while page object 14 gets index 1 in object 6.
    for (int n = 0; n < size; ++n) {
        const int index = n - first_page;
        if (n == 0) row(0, 0, 0xffff);
        else if (n == inner) row(2, outer, static_cast<int>(outer_objects.size()) - 1);
        else if (offsets.contains(n)) row(1, offsets[n], 0);
        else if (index >= 0 && index < page_count - nested) row(2, outer, index);
        else if (index >= page_count - nested && index < page_count) row(2, inner, index - (page_count - nested));
        else if (n == xref_num) row(1, xref_offset, 0);
        else row(0, 0, 0);
    }
    // The stream lists itself at xref_offset, the same position that startxref gives. The rows are
    // stored without a filter.
    out += fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Root {} 0 R /Length {} >>\nstream\n", xref_num,
                       size, catalog, rows.size()) +
           rows + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_offset);
    return out;
}

std::string cut_before_xref(int page_count) {
    std::string whole = pages(page_count);
    // The leading newline keeps this from matching startxref. The cut leaves that newline in
    // place, so the file ends after its last object; without a classic table the file comes back
    // whole.
    const size_t xref = whole.rfind("\nxref\n");
    return xref == std::string::npos ? whole : whole.substr(0, xref + 1);
}

// A chain of single-child nodes with one page at the bottom. For 3 levels the nodes are objects 2
// to 4, the page is 5 and its contents 6.
std::string deep_page_tree(int levels) {
    // QPDF would rebuild such a tree on write, so the objects are laid out here.
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    for (int i = 0; i < levels; ++i) {
        const int n = 2 + i;
        // /Count is 1 at every level because it counts leaf pages, and only one lies below. The
        // top node gets no /Parent.
        objects[n] = fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1{} >>", n + 1,
                                 i ? fmt::format(" /Parent {} 0 R", n - 1) : "");
    }
    const int leaf = 2 + levels, contents = leaf + 1;
    const std::string text = "0 0 1 rg 50 50 200 100 re f";
    objects[leaf] = page_dict(leaf - 1, fmt::format("/Contents {} 0 R ", contents));
    objects[contents] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text);
    return classic_file(objects, 1);
}

// The node lists itself before the real page, so a depth-first walk that does not remember visited
// nodes never gets to object 3.
std::string pages_node_containing_itself() {
    std::map<int, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>"},
        {3, page_dict(2)},
    };
    return classic_file(objects, 1);
}

// The tree is well formed but empty, so a reader meets a valid count of zero, not a parse error.
std::string no_pages() {
    std::map<int, std::string> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
    };
    return classic_file(objects, 1);
}

namespace {

// One endless keyword: the content never reaches an operator, and a reader
// that buffers the token grows without end.
QPDFObjectHandle bomb_stream(QPDF& pdf, uint64_t inflated_bytes, const std::string& dict = "<< >>") {
    constexpr size_t chunk_size = size_t{1} << 20;
    const std::string chunk(chunk_size, 'A');
    // Rounds down to whole chunks of 1 MiB, with at least one: 2.5 MiB becomes 2 copies, and
    // anything smaller than a chunk becomes 1.
    const uint64_t copies = std::max<uint64_t>(1, inflated_bytes / chunk_size);
    auto stream = QPDFObjectHandle::newStream(&pdf);
    // The dictionary is set before the data, because replaceStreamData records the filters in it
    // and a later replacement would drop them.
    stream.replaceDict(QPDFObjectHandle::parse(dict));
    // The repeated blocks are themselves very regular, so a second Flate pass shrinks them far
    // more. Both filters are named because a reader has to undo both layers.
    stream.replaceStreamData(zlib_compress(repeated_zlib(chunk, copies)),
                             QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"), QPDFObjectHandle::newNull());
    return stream;
}

} // namespace

// Pages count from 1, and those other than bomb_page are ordinary, so a test can check that they
// still work. A bomb_page outside the range gives a file of ordinary pages only.
std::string flate_bomb(int bomb_page, int page_count, uint64_t inflated_bytes, BombPlace place) {
    PdfBuilder doc;
    QPDF& pdf = doc.qpdf();
    for (int i = 1; i <= page_count; ++i) {
        if (i != bomb_page) {
            doc.add_page({a4, 0, fmt::format("BT /F1 24 Tf 72 700 Td (Page {}) Tj ET", i)});
            continue;
        }
        auto resources = QPDFObjectHandle::newDictionary();
        std::string content = "BT /F1 24 Tf 72 700 Td (Page) Tj ET ";
        // A stream that is never used might never be decoded, so the form, pattern and glyph cases
        // both register it as a resource and add operators that draw it.
        switch (place) {
        case BombPlace::contents: break;
        case BombPlace::form: {
            auto xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Fm1", bomb_stream(pdf, inflated_bytes,
                                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] >>"));
            resources.replaceKey("/XObject", xobjects);
            content += "/Fm1 Do";
            break;
        }
        case BombPlace::pattern: {
            auto patterns = QPDFObjectHandle::newDictionary();
            patterns.replaceKey("/P1", bomb_stream(pdf, inflated_bytes,
                                                   "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                                   "/BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >> >>"));
            resources.replaceKey("/Pattern", patterns);
            content += "/Pattern cs /P1 scn 50 50 200 200 re f";
            break;
        }
        case BombPlace::type3_glyph: {
            // Code 97 is the letter a: /Differences maps it to the glyph /a, whose procedure is
            // the large stream, and the text (a) below calls for it.
            auto font = QPDFObjectHandle::parse(
                "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
                "/Resources << >> >>");
            auto procs = QPDFObjectHandle::newDictionary();
            procs.replaceKey("/a", bomb_stream(pdf, inflated_bytes));
            font.replaceKey("/CharProcs", procs);
            auto fonts = QPDFObjectHandle::newDictionary();
            fonts.replaceKey("/T3", pdf.makeIndirectObject(font));
            resources.replaceKey("/Font", fonts);
            content += "BT /T3 24 Tf 72 600 Td (a) Tj ET";
            break;
        }
        case BombPlace::annotation: break;
        }
        // Page contents and annotations can be attached only once the page exists, so those two
        // cases are finished after this line.
        auto page = place == BombPlace::contents ? doc.add_page({a4, 0, ""}) : doc.add_page({a4, 0, content}, resources);
        if (place == BombPlace::contents) page.replaceKey("/Contents", bomb_stream(pdf, inflated_bytes));
        if (place == BombPlace::annotation) {
            auto annot = QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Square /Rect [100 500 300 600] /F 4 >>");
            auto ap = QPDFObjectHandle::newDictionary();
            // The appearance's BBox equals the annotation's Rect, so it is drawn without scaling
            // or shifting.
            ap.replaceKey("/N", bomb_stream(pdf, inflated_bytes,
                                            "<< /Type /XObject /Subtype /Form /BBox [100 500 300 600] >>"));
            annot.replaceKey("/AP", ap);
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(annot)}));
        }
    }
    // The preserving writer keeps both Flate layers; one that recompressed streams would first
    // have to inflate them.
    return write_preserving(pdf);
}

// Expects at least one level, since the page's resources name object 10 as the first form.
std::string nested_groups(int levels) {
    // Objects: 1 catalog, 2 pages, 3 page, 4 contents, 5 graphics state,
    // 10.. the forms, each a transparency group drawing a translucent
    // rectangle and then the next form.
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string resources = "/Resources << /ExtGState << /G1 5 0 R >> /XObject << /Fm 10 0 R >> >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R " + resources + " >>";
    const std::string top = "/Fm Do";
    objects[4] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream", top.size(), top);
    objects[5] = "<< /Type /ExtGState /ca 0.5 >>";
    for (int i = 0; i < levels; ++i) {
        const int n = 10 + i;
        // Rectangles shrink by 8 pt on each side per level, so the outer ones stay visible: the
        // first is 10 10 575 822, the second 18 18 559 806. Red cycles through 0, 0.2, 0.4, 0.6
        // and 0.8.
        std::string body = fmt::format("/G1 gs {} 0.3 0.6 rg {} {} {} {} re f", (i % 5) / 5.0, 10 + i * 8, 10 + i * 8,
                                       575 - i * 16, 822 - i * 16);
        std::string res = "/Resources << /ExtGState << /G1 5 0 R >>";
        // The last form draws no further one, which ends the chain. The call is added before
        // /Length is taken from the body. The 0.5 alpha is still in force at Do, so it applies to
        // the nested group as a whole.
        if (i + 1 < levels) {
            body += " /Fm Do";
            res += fmt::format(" /XObject << /Fm {} 0 R >>", n + 1);
        }
        res += " >>";
        objects[n] = fmt::format("<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] "
                                 "/Group << /S /Transparency /I true /K true >> {} /Length {} >>\nstream\n{}\nendstream",
                                 res, body.size(), body);
    }
    return classic_file(objects, 1);
}

// Returns nothing when QPDF throws. QPDF can repair some damage, so a count does not show that the
// file is well formed.
std::optional<int> qpdf_page_count(std::string_view bytes) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // QPDF reads from this memory without owning it, so bytes must stay valid while pdf lives;
        // both uses end inside this function.
        pdf.processMemoryFile("fixture", bytes.data(), bytes.size());
        return static_cast<int>(pdf.getAllPages().size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string resource_cycle_and_chain(int depth) {
    PdfBuilder b;
    QPDF& q = b.qpdf();
    QPDFObjectHandle tail = q.makeIndirectObject(QPDFObjectHandle::newArray());
    // Each pass wraps the previous array in a new one, so depth 3 makes four arrays in a chain.
    // Being indirect, they nest through references and not through brackets in the file.
    for (int i = 0; i < depth; ++i) tail = q.makeIndirectObject(QPDFObjectHandle::newArray({tail}));
    QPDFObjectHandle a = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle c = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
    // The two dictionaries point at each other. They must be indirect, since a cycle of direct
    // objects could not be written out.
    a.replaceKey("/Next", c);
    c.replaceKey("/Next", a);
    QPDFObjectHandle props = QPDFObjectHandle::newDictionary();
    props.replaceKey("/Chain", tail);
    props.replaceKey("/Cycle", a);
    QPDFObjectHandle extra = QPDFObjectHandle::newDictionary();
    extra.replaceKey("/Properties", props);
    PageSpec spec;
    // The content never uses /Properties, so only code that walks the resources meets the chain
    // and the cycle.
    spec.content = "BT /F1 12 Tf 72 720 Td (Cyclic) Tj ET";
    b.add_page(spec, extra);
    return b.write();
}

std::string pages_sharing_font_file(int page_count, std::string_view font_file) {
    PdfBuilder b;
    QPDF& q = b.qpdf();
    // One stream holds the font program, and the pages reach it through the same font object, so
    // its size counts once however many pages there are. The bytes are not checked to be a real
    // font.
    QPDFObjectHandle program = QPDFObjectHandle::newStream(&q, std::string(font_file));
    QPDFObjectHandle descriptor = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /Shared /Flags 32 /FontBBox [0 -200 1000 800] "
        "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", program);
    QPDFObjectHandle font = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 32 /LastChar 32 /Widths [250] "
        "/Encoding /WinAnsiEncoding >>"));
    font.replaceKey("/FontDescriptor", descriptor);
    QPDFObjectHandle extra = QPDFObjectHandle::parse("<< /Font << >> >>");
    // getKey returns a handle to the same dictionary, so adding /F3 here changes `extra` itself.
    extra.getKey("/Font").replaceKey("/F3", font);
    for (int i = 0; i < page_count; ++i) {
        PageSpec spec;
        // The content must name /F3, the key registered above, for the page to use the shared
        // font.
        spec.content = fmt::format("BT /F3 14 Tf 72 720 Td (Page {}) Tj ET", i + 1);
        b.add_page(spec, extra);
    }
    return b.write();
}

} // namespace qm::fixtures
