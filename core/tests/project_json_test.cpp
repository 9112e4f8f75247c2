/*
 * Pins the project file format from both sides: the exact text written, the exact errors and
 * clamps on reading, and the bounds on size. Data goes from a Project through
 * build_project_record() to a ProjectIo, then through write_project_json() to text, and back
 * through read_project_json() and slides_from_record(). add_page_labels_to_json() works on
 * finished text and sorts its members, so there are two valid forms, and many tests read both.
 * Most reading tests edit one spot of the reference text G and check the outcome. The later tests
 * build large texts to reach the limits.
 */
#include "core_fixtures.hpp"
#include "qm/core/project_json.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>

using namespace qm::core;
using namespace qm::core::testing;

namespace {

// Writes the example project and adds the given labels. The checks are EXPECT because ASSERT
// returns without a value and cannot be used in a function that returns a string; after a failure
// the dereference is therefore still reached.
std::string with_labels(const std::optional<std::vector<PdfSource>>& labels) {
    auto text = write_project_json(example_record());
    EXPECT_TRUE(text.has_value());
    auto out = add_page_labels_to_json(*text, labels);
    EXPECT_TRUE(out.has_value()) << out.error();
    return *out;
}

// The reference text with one member's value replaced.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The first match is the one replaced, so the search text must be specific enough to hit the
    // intended member first. A missing text is reported here, and replace() then throws because
    // its position is past the end.
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

} // namespace

TEST(ProjectJsonWrite, RecordFormIsByteExact) {
    auto text = write_project_json(example_record());
    ASSERT_TRUE(text.has_value());
    // Compared byte for byte, so a change in indentation, member order or number form shows up
    // here.
    EXPECT_EQ(*text, golden_record_form);
}

TEST(ProjectJsonWrite, PageLabelsSortEveryObject) {
    EXPECT_EQ(with_labels(std::vector<PdfSource>{{"lecture.pdf", 2}}), golden_sorted_form);
}

TEST(ProjectJsonWrite, NoSourceListKeepsTheRecordForm) {
    // No list and an empty list are different requests: no list leaves the text as it was, while
    // an empty one adds "page-labels": [] and sorts the members, as the next test shows.
    EXPECT_EQ(with_labels(std::nullopt), golden_record_form);
}

TEST(ProjectJsonWrite, EmptySourceListGivesEmptyLabels) {
    std::string text = with_labels(std::vector<PdfSource>{});
    EXPECT_NE(text.find("\"page-labels\": [],\n  \"pdf-file\""), std::string::npos);
    // In sorted order "app" comes first.
    EXPECT_EQ(text.rfind("{\n  \"app\"", 0), 0u);
}

TEST(ProjectJsonWrite, EmptyTextMarksAreLeftOut) {
    Project p = example_project();
    Mark text;
    text.kind = ToolKind::Text;
    text.text = "   ";
    Mark note;
    note.kind = ToolKind::Note;
    Mark bare_pen;
    bare_pen.kind = ToolKind::Pen;
    // The text mark holds just spaces and the note nothing, so both are left out when the record
    // is built. The pen has no text and no points but is kept, and is written with an empty point
    // list.
    p.slides[0].marks = {text, note, bare_pen};
    ProjectIo r = build_project_record(p, 1920, 1080, "slide", false, {}, "");
    ASSERT_EQ(r.slides[0].marks.size(), 1u);
    auto json = write_project_json(r);
    ASSERT_TRUE(json);
    EXPECT_NE(json->find("\"pts\": [],"), std::string::npos);
}

TEST(ProjectJsonWrite, NumberNotationsAtTheEnds) {
    Project p = example_project();
    // These values lie where the two forms switch notation differently. The record form writes
    // 0.000001 and 1.5e+13; the sorted form writes 1e-6 and 15000000000000.0. The texts differ, so
    // the test ends by reading both and comparing the slides.
    p.slides[0].items[0].x = 1e-6f;
    p.slides[0].items[0].y = 1e-7f;
    p.slides[0].marks[0].width = 1.5e13f;
    auto plain = write_project_json(build_project_record(p, 1920, 1080, "slide", false, {}, ""));
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->find("\"x\": 0.000001,"), std::string::npos);
    EXPECT_NE(plain->find("\"y\": 1e-7,"), std::string::npos);
    EXPECT_NE(plain->find("\"width\": 1.5e+13"), std::string::npos);
    auto sorted = add_page_labels_to_json(*plain, std::vector<PdfSource>{});
    ASSERT_TRUE(sorted);
    EXPECT_NE(sorted->find("\"x\": 1e-6,"), std::string::npos);
    EXPECT_NE(sorted->find("\"width\": 15000000000000.0"), std::string::npos);
    auto a = read_project_json(*plain);
    auto b = read_project_json(*sorted);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(slides_equal(slides_from_record(*a).slides, slides_from_record(*b).slides));
}

TEST(ProjectJsonWrite, NonFiniteValuesNeverReachTheFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Project p = example_project();
    auto& page = p.slides[0].items[0];
    page.x = nan;
    page.w = inf;
    page.aspect = nan;
    page.crop.left = -inf;
    auto& m = p.slides[0].marks[0];
    m.pts.push_back({nan, 3});
    m.width = inf;
    m.color.g = nan;
    m.font_size = -inf;
    // JSON has no NaN or infinity, and the reader refuses null where a number is due, so one such
    // value could make the whole file unreadable. Replacements depend on the member: x and the
    // crop edge become 0, an infinite page width the upper limit of 120, the aspects 1.414, the
    // mark width 4 and the font size 24.
    auto text = write_project_json(build_project_record(p, 1920, 1080, "slide", false, {nan, 2}, ""));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("null"), std::string::npos);
    auto back = read_project_json(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    const auto& rp = back->slides[0].items[0];
    EXPECT_EQ(rp.x, 0.0f);
    EXPECT_EQ(rp.w, 120.0f);
    EXPECT_EQ(rp.aspect, 1.414f);
    EXPECT_EQ(rp.crop.left, 0.0f);
    const auto& rm = back->slides[0].marks[0];
    EXPECT_EQ(rm.pts.size(), 2u);  // the broken point is dropped, the stroke kept
    EXPECT_EQ(rm.width, 4.0f);
    EXPECT_EQ(rm.font_size, 24.0f);
    EXPECT_EQ(back->page_aspects, (std::vector<float>{1.414f, 2.0f}));
}

TEST(ProjectJsonRead, ReferenceTextReadsBack) {
    // Both forms must give the same project; member order carries no meaning for the reader.
    for (const char* text : {golden_record_form, golden_sorted_form}) {
        auto r = read_project_json(text);
        ASSERT_TRUE(r.has_value()) << r.error();
        Project p = slides_from_record(*r);
        EXPECT_EQ(p.next_id, 3u);
        EXPECT_TRUE(slides_equal(p.slides, example_project().slides));
        EXPECT_EQ(r->source_name, "lecture.pdf");
        EXPECT_EQ(r->page_aspects, (std::vector<float>{0.75f, 1.414f}));
    }
    auto labels = read_page_labels(golden_sorted_form);
    ASSERT_TRUE(labels.has_value());
    EXPECT_EQ(*labels, (std::vector<PdfSource>{{"lecture.pdf", 2}}));
    // The record form has no label member, which is reported as no value rather than as an empty
    // list.
    EXPECT_FALSE(read_page_labels(golden_record_form).has_value());
}

// One row of the reading rules. The name also becomes part of the test's name, and the error is
// the complete message with its line and column.
struct ReadCase {
    const char* name;
    std::string text;
    const char* error;  // nullptr: reads
};

// Lets GoogleTest print a case by its name instead of its whole text. It must stay in the same
// namespace as ReadCase, as it is found through the argument's type.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ProjectJsonRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProjectJsonRules, Table) {
    const auto& c = GetParam();
    auto r = read_project_json(c.text);
    if (!c.error) {
        EXPECT_TRUE(r.has_value()) << r.error();
    } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
}

namespace {

// The text that the cases below edit. It ends in a newline and a closing brace with nothing after
// them, which some tests rely on when they cut or insert two bytes before the end.
const std::string G = golden_record_form;

// The rules in short: unknown members are skipped, but a repeated key is refused even when
// unknown. A missing source-name is accepted, a missing page-aspects is not. A float member takes
// an integer, while an integer member refuses 1.0 and 1e3. A record may be written as an array of
// its values in order, with exactly the right number of them; the long array is counted to its
// end, hence "invalid length 10".
std::vector<ReadCase> rule_cases() {
    // Lines and columns refer to the edited text, so a change to the reference text moves many of
    // them. A column generally counts the bytes read on that line: for deep_nesting, 10 bytes of
    // indentation and key plus 128 brackets give 138, the top object being the first of the 128
    // levels allowed. A wrong value is mostly reported at its end, as -1 at column 15, but the
    // number out of range at its start.
    return {
        {"trailing_newline", G + "\n", nullptr},
        {"second_value", G + "\n{}", "trailing characters at line 72 column 0"},
        {"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        {"no_source_name", replaced(G, "  \"source-name\": \"lecture.pdf\",\n", ""), nullptr},
        {"no_page_aspects", replaced(G, "  \"page-aspects\": [\n    0.75,\n    1.414\n  ],\n", ""),
         "missing field `page-aspects` at line 67 column 1"},
        {"app_and_slides_missing", "{\"version\": 1, \"res-w\": 1, \"res-h\": 1}",
         "missing field `app` at line 1 column 38"},
        {"extra_member", replaced(G, "  \"version\": 1,", "  \"comment\": {\"a\": [1, 2]},\n  \"version\": 1,"),
         nullptr},
        {"lower_case_kind", replaced(G, "\"kind\": \"Pen\"", "\"kind\": \"pen\""),
         "unknown variant `pen`, expected one of `Select`, `Pen`, `Highlighter`, `Line`, `Arrow`, `Rect`, "
         "`Ellipse`, `Cloud`, `Text`, `Note`, `Eraser` at line 37 column 23"},
        {"kind_object", replaced(G, "\"kind\": \"Pen\"", "\"kind\": {\"Note\": null}"), nullptr},
        {"kind_object_not_null", replaced(G, "\"kind\": \"Pen\"", "\"kind\": {\"Note\": 1}"),
         "invalid type: integer `1`, expected unit variant at line 37 column 28"},
        {"z_float", replaced(G, "\"z\": 1", "\"z\": 1.0"),
         "invalid type: floating point `1.0`, expected u32 at line 31 column 18"},
        {"z_exponent", replaced(G, "\"z\": 1", "\"z\": 1e3"),
         "invalid type: floating point `1e3`, expected u32 at line 31 column 18"},
        {"x_integer", replaced(G, "\"x\": 10.0", "\"x\": 10"), nullptr},
        {"dash_256", replaced(G, "\"dash\": 0", "\"dash\": 256"),
         "invalid value: integer `256`, expected u8 at line 61 column 21"},
        {"res_w_negative", replaced(G, "\"res-w\": 1920", "\"res-w\": -1"), nullptr},
        {"res_w_too_big", replaced(G, "\"res-w\": 1920", "\"res-w\": 2147483648"),
         "invalid value: integer `2147483648`, expected i32 at line 4 column 21"},
        {"version_negative", replaced(G, "\"version\": 1", "\"version\": -1"),
         "invalid value: integer `-1`, expected u32 at line 2 column 15"},
        {"id_too_big", replaced(G, "\"next-id\": 3", "\"next-id\": 18446744073709551616"),
         "invalid value: integer `18446744073709551616`, expected u64 at line 14 column 33"},
        {"id_max", replaced(G, "\"next-id\": 3", "\"next-id\": 18446744073709551615"), nullptr},
        {"null_number", replaced(G, "\"w\": 50.0", "\"w\": null"),
         "invalid type: null, expected f32 at line 23 column 19"},
        {"beyond_double", replaced(G, "\"w\": 50.0", "\"w\": 1e400"),
         "number out of range at line 23 column 15"},
        {"duplicate_key", replaced(G, "\"page\": 0,", "\"page\": 0,\n          \"page\": 1,"),
         "duplicate field `page` at line 21 column 17"},
        {"duplicate_unknown_key", replaced(G, "  \"version\": 1,", "  \"c\": 1,\n  \"c\": 2,\n  \"version\": 1,"),
         "duplicate field `c` at line 3 column 6"},
        {"placed_page_array", replaced(G, R"({
          "id": 1,
          "page": 0,
          "x": 10.0,
          "y": 12.5,
          "w": 50.0,
          "aspect": 0.75,
          "crop": {
            "left": 0.0,
            "right": 0.0,
            "top": 0.0,
            "bottom": 0.0
          },
          "z": 1
        })", "[1, 0, 10, 12.5, 50, 0.75, [0, 0, 0, 0], 1]"), nullptr},
        {"placed_page_short_array", replaced(G, R"({
          "id": 1,
          "page": 0,
          "x": 10.0,
          "y": 12.5,
          "w": 50.0,
          "aspect": 0.75,
          "crop": {
            "left": 0.0,
            "right": 0.0,
            "top": 0.0,
            "bottom": 0.0
          },
          "z": 1
        })", "[1, 0, 10]"), "invalid length 3, expected struct PlacedPage with 8 elements at line 18 column 18"},
        {"placed_page_long_array", replaced(G, R"({
          "id": 1,
          "page": 0,
          "x": 10.0,
          "y": 12.5,
          "w": 50.0,
          "aspect": 0.75,
          "crop": {
            "left": 0.0,
            "right": 0.0,
            "top": 0.0,
            "bottom": 0.0
          },
          "z": 1
        })", "[1, 0, 10, 12.5, 50, 0.75, [0, 0, 0, 0], 1, 7, 8]"),
         "invalid length 10, expected struct PlacedPage with 8 elements at line 18 column 57"},
        {"short_top_array", "[1, \"Quillmere\", 1920]",
         "invalid length 3, expected struct ProjectIo with 11 elements at line 1 column 22"},
        {"point_three_numbers", replaced(G, "              20.0,\n", "              20.0,\n              1.0,\n"),
         "invalid length 3, expected an array of length 2 at line 43 column 13"},
        {"colour_two_numbers", replaced(G, "\"color\": [\n            1.0,\n", "\"color\": [\n"),
         "invalid length 2, expected an array of length 3 at line 51 column 11"},
        {"slides_not_array", replaced(G, "\"slides\": [", "\"slides\": {\"a\": 1}, \"x\": ["),
         "invalid type: map, expected a sequence at line 15 column 12"},
        {"deep_nesting", replaced(G, "  \"version\": 1,", "  \"deep\": " + std::string(200, '[') +
                                                             std::string(200, ']') + ",\n  \"version\": 1,"),
         "recursion limit exceeded at line 2 column 138"},
        {"bad_utf8", replaced(G, "lecture.pdf", "lect\xff"), "invalid UTF-8 in string at line 9 column 22"},
        {"raw_control_char", replaced(G, "lecture.pdf", "lec\x01"),
         "control character (\\u0000-\\u001F) found while parsing a string at line 9 column 22"},
        {"trailing_comma", replaced(G, "\"version\": 1,", "\"version\": 1,,"),
         "key must be a string at line 2 column 15"},
        {"escaped_key", replaced(G, "\"app\"", "\"\\u0061pp\""), nullptr},
    };
}

} // namespace

// GoogleTest builds test names from these, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ProjectJsonRules, ::testing::ValuesIn(rule_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectJsonRead, ValuesTakenByKind) {
    // An integer is taken for a float member, and a negative width is taken as well. The record
    // keeps -1 as read; settings_from_record() is the step that raises it to 320.
    auto r = read_project_json(replaced(replaced(G, "\"x\": 10.0", "\"x\": 10"), "\"res-w\": 1920", "\"res-w\": -1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slides[0].items[0].x, 10.0f);
    EXPECT_EQ(r->res_w, -1);
    EXPECT_EQ(settings_from_record(*r).res_w, 320);
    // A kind may also be written as an object whose one member is the variant's name with null as
    // its value.
    auto k = read_project_json(replaced(G, "\"kind\": \"Pen\"", "\"kind\": {\"Note\": null}"));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->slides[0].marks[0].kind, ToolKind::Note);
    auto sel = read_project_json(replaced(G, "\"kind\": \"Pen\"", "\"kind\": \"Eraser\""));
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->slides[0].marks[0].kind, ToolKind::Eraser);
    auto missing = read_project_json(replaced(G, "  \"source-name\": \"lecture.pdf\",\n", ""));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->source_name, "");
}

TEST(ProjectJsonRead, LoadClamps) {
    struct Case {
        const char* from;
        const char* to;
        float w, aspect, x, crop_left, crop_right;
    };
    // 1e39 fits a double but not a float, so it is read and then treated as infinite: the width
    // becomes 120, the aspect 1.414 and x 0. 1e400 does not even fit a double and is refused
    // earlier, as a case above shows. Loading keeps x = -50, although placing a page would move it
    // to 0.
    const Case cases[] = {
        {"\"w\": 50.0", "\"w\": 200", 120, 0.75f, 10, 0, 0},
        {"\"w\": 50.0", "\"w\": 3", 6, 0.75f, 10, 0, 0},
        {"\"w\": 50.0", "\"w\": 1e39", 120, 0.75f, 10, 0, 0},
        {"\"aspect\": 0.75", "\"aspect\": 0.01", 50, 0.05f, 10, 0, 0},
        {"\"aspect\": 0.75", "\"aspect\": 5000", 50, 1000, 10, 0, 0},
        {"\"aspect\": 0.75", "\"aspect\": 1e39", 50, 1.414f, 10, 0, 0},
        {"\"x\": 10.0", "\"x\": -50", 50, 0.75f, -50, 0, 0},
        {"\"x\": 10.0", "\"x\": 1e39", 50, 0.75f, 0, 0, 0},
        // Crop pairs never cut the whole page away.
        {"\"left\": 0.0", "\"left\": 2", 50, 0.75f, 10, 0.95f, 0},
        {"\"left\": 0.0,\n            \"right\": 0.0", "\"left\": 0.6,\n            \"right\": 0.6", 50, 0.75f, 10,
         0.475f, 0.475f},
        {"\"left\": 0.0", "\"left\": -0.5", 50, 0.75f, 10, 0, 0},
    };
    for (const auto& c : cases) {
        // The crop cases also hit the first match, which belongs to the page checked below. With
        // 0.6 on both sides the sum of 1.2 is scaled to 0.95, so 0.475 is left on each.
        auto r = read_project_json(replaced(G, c.from, c.to));
        ASSERT_TRUE(r) << c.to << ": " << r.error();
        const Project doc = slides_from_record(*r);
        const auto& p = doc.slides[0].items[0];
        EXPECT_EQ(p.w, c.w) << c.to;
        EXPECT_EQ(p.aspect, c.aspect) << c.to;
        EXPECT_EQ(p.x, c.x) << c.to;
        EXPECT_FLOAT_EQ(p.crop.left, c.crop_left) << c.to;
        EXPECT_FLOAT_EQ(p.crop.right, c.crop_right) << c.to;
        EXPECT_LE(p.crop.left + p.crop.right, 0.95f);
    }
}

TEST(ProjectJsonRead, EmptySlideListOpensAsOneEmptySlide) {
    // Cuts from the slides member to just before the final newline and brace, so what remains is a
    // complete object with an empty list.
    auto r = read_project_json(replaced(G, G.substr(G.find("\"slides\": ["), G.size() - G.find("\"slides\": [") - 2),
                                        "\"slides\": []"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->slides.empty());
    Project p = slides_from_record(*r);
    // The record may have no slides, but the project built from it gets one, so code working on a
    // loaded project can count on slide 0.
    ASSERT_EQ(p.slides.size(), 1u);
    EXPECT_TRUE(p.slides[0].items.empty() && p.slides[0].marks.empty());
}

TEST(ProjectJsonRead, VersionRule) {
    // Version 0 is accepted like 1. A newer one is refused with its number in the message, which
    // is a separate check on the record after reading.
    for (uint32_t v : {0u, 1u}) {
        ProjectIo r;
        r.version = v;
        EXPECT_TRUE(check_project_version(r).has_value());
    }
    ProjectIo newer;
    newer.version = 2;
    EXPECT_EQ(check_project_version(newer).error(), "newer file format v2");
}

TEST(ProjectJsonRead, TooLargeIsRefused) {
    std::string big = G;
    // The padding is spaces before the closing brace, which JSON allows, so size is the one reason
    // left to refuse the text.
    big.insert(big.size() - 2, std::string(max_project_json_bytes, ' '));
    auto r = read_project_json(big);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("project.json is larger than 64 MiB", 0), 0u);
}

TEST(ProjectJsonRead, PageLabelRules) {
    auto labels_of = [](const std::string& member) {
        std::string text = replaced(G, "  \"version\": 1,", "  \"page-labels\": " + member + ",\n  \"version\": 1,");
        // The project must read whatever the label member holds. Bad labels cost the labels alone,
        // not the file.
        EXPECT_TRUE(read_project_json(text).has_value());
        return read_page_labels(text);
    };
    EXPECT_EQ(labels_of("[]"), std::vector<PdfSource>{});
    EXPECT_EQ(labels_of(R"([["a.pdf", 2], ["b.pdf", 4294967295]])"),
              (std::vector<PdfSource>{{"a.pdf", 2}, {"b.pdf", 4294967295u}}));
    // One incomplete pair drops the whole list, including the good pair ahead of it. Page counts
    // must be whole numbers from 0 to 4294967295, and 2.0 is not taken as one.
    EXPECT_FALSE(labels_of(R"([["lecture.pdf", 2], ["source.pdf"]])").has_value());
    EXPECT_FALSE(labels_of(R"([["a.pdf", -1]])").has_value());
    EXPECT_FALSE(labels_of(R"([["a.pdf", 4294967296]])").has_value());
    EXPECT_FALSE(labels_of(R"([["a.pdf", 2.0]])").has_value());
    EXPECT_FALSE(labels_of(R"({"a": 1})").has_value());
}

namespace {

// Address space of this process now, from /proc/self/statm (pages).
[[maybe_unused]] size_t address_space_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// An accepted file of 24 MiB whose unknown member is one long array of numbers:
// reading the page labels must not take gigabytes (a tree node per number did).
TEST(ProjectJsonReadDeathTest, PageLabelsOfAHugeFileStayWithinMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit conflicts with the address sanitizer";
#else
    // This style starts the test program afresh for the child, so its memory does not depend on
    // what earlier tests have used, and the limit it sets on itself ends with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The filler is 24 chunks of 1 MiB, each "0," repeated 2^19 times: about 12.6 million numbers.
    // The limit is set after the full read and after filler is released, so it binds label reading
    // alone; 256 MiB leaves some 21 bytes per number. The exit codes tell failures apart: 5 for a
    // refused text, 6 for a limit that could not be set, 3 for wrong labels.
    EXPECT_EXIT(
        {
            std::string chunk;
            for (int i = 0; i < (1 << 19); ++i) chunk += "0,";
            std::string filler = "[";
            while (filler.size() < (size_t{24} << 20)) filler += chunk;
            filler += "0]";
            std::string text = replaced(G, "  \"version\": 1,",
                                        "  \"page-labels\": [[\"a.pdf\", 2]],\n  \"filler\": " + filler +
                                            ",\n  \"version\": 1,");
            filler = std::string();
            if (!read_project_json(text)) std::_Exit(5);
            // Room for the text a few times over, far below a tree of 12 million values.
            struct rlimit lim{};
            lim.rlim_cur = lim.rlim_max = address_space_bytes() + (size_t{256} << 20);
            if (::setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(6);
            auto labels = read_page_labels(text);
            std::_Exit(labels == std::vector<PdfSource>{{"a.pdf", 2}} ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

namespace {

// Makes a project whose values survive writing and reading unchanged. Page widths stay within 6 to
// 120, aspects within 0.05 to 1000, and crops go through sane_crop(), so a difference after the
// round trip comes from the text form and not from a clamp.
Project random_project(std::mt19937& rng) {
    std::uniform_real_distribution<float> coord(-20, 140);
    std::uniform_int_distribution<int> small(0, 4);
    auto random_text = [&] {
        // The pieces cover what a string writer can get wrong: quotes, backslashes, control
        // characters, and characters of two, three and four bytes.
        static const char* parts[] = {"", "a", "\"", "\\", "\n", "\t", "\x01", "\xc3\xa9", "\xe2\x80\xa8", " ",
                                      "\xf0\x9f\x98\x80", "\x7f", "x y"};
        std::string s;
        int n = small(rng) * 2;
        for (int i = 0; i < n; ++i) s += parts[rng() % std::size(parts)];
        return s;
    };
    auto random_float = [&]() -> float {
        switch (rng() % 6) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        // Dividing by 7 gives fractions that need many digits, and the power of two spreads them
        // from 2^-60 to 2^59 times that, so both plain and exponent notation are used.
        case 2: return std::ldexp(static_cast<float>(rng() % 1000) / 7.0f, static_cast<int>(rng() % 120) - 60);
        default: return coord(rng);
        }
    };
    Project p;
    p.next_id = rng();
    int slides = small(rng);
    for (int s = 0; s < slides; ++s) {
        Slide slide;
        for (int i = small(rng); i > 0; --i) {
            PlacedPage page;
            page.id = (uint64_t{rng()} << 32) | rng();
            page.page = rng();
            page.x = random_float();
            page.y = random_float();
            page.w = 6 + static_cast<float>(rng() % 11400) / 100.0f;
            page.aspect = 0.05f + static_cast<float>(rng() % 10000) / 10.0f;
            page.crop = sane_crop({static_cast<float>(rng() % 40) / 100.0f, static_cast<float>(rng() % 40) / 100.0f,
                                   static_cast<float>(rng() % 40) / 100.0f, static_cast<float>(rng() % 40) / 100.0f});
            page.z = rng();
            slide.items.push_back(page);
        }
        for (int i = small(rng); i > 0; --i) {
            Mark m;
            m.id = rng();
            m.kind = static_cast<ToolKind>(rng() % tool_kind_count);
            for (int k = small(rng) * 3; k > 0; --k) m.pts.push_back({random_float(), random_float()});
            m.color = {random_float(), random_float(), random_float()};
            m.width = random_float();
            m.opacity = random_float();
            m.fill = rng() % 2;
            m.fill_color = {random_float(), random_float(), random_float()};
            m.dash = static_cast<uint8_t>(rng());
            m.arrows = static_cast<uint8_t>(rng());
            m.radius = random_float();
            m.font_size = random_float();
            m.bold = rng() % 2;
            m.text = random_text() + "t";  // never an empty text mark
            slide.marks.push_back(m);
        }
        p.slides.push_back(slide);
    }
    return p;
}

} // namespace

TEST(ProjectJsonRoundTrip, RandomProjectsReadBackEqual) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        Project p = random_project(rng);
        // The width may be any 32-bit value, negative ones included, and the aspects 1e-9 and 3e20
        // are far outside the page limits. Both must come back as they are, because reading a
        // record does not clamp them.
        ProjectIo record = build_project_record(p, static_cast<int32_t>(rng()), 1080, "fade", round % 2 == 0,
                                                {0.5f, 1e-9f, 3e20f}, "name \"quoted\" \xc3\xa9");
        auto text = write_project_json(record);
        ASSERT_TRUE(text);
        std::optional<std::vector<PdfSource>> labels;
        // Two rounds in three pass no labels, which leaves the text alone. The comparison at the
        // end of the round then expects no value to be read back.
        if (round % 3 == 0) labels = std::vector<PdfSource>{{"x\ny.pdf", static_cast<uint32_t>(rng())}};
        auto labelled = add_page_labels_to_json(*text, labels);
        ASSERT_TRUE(labelled) << labelled.error();
        for (const std::string* t : {&*text, &*labelled}) {
            auto back = read_project_json(*t);
            ASSERT_TRUE(back.has_value()) << back.error();
            EXPECT_EQ(back->next_id, p.next_id);
            EXPECT_EQ(back->res_w, record.res_w);
            EXPECT_EQ(back->ken_burns, record.ken_burns);
            EXPECT_EQ(back->source_name, record.source_name);
            EXPECT_EQ(back->page_aspects, record.page_aspects);
            ASSERT_EQ(back->slides.size(), p.slides.size());
            for (size_t s = 0; s < p.slides.size(); ++s) {
                // Takes the lists straight from the record, without slides_from_record(), so that
                // they are compared before any clamping on load.
                Slide a{back->slides[s].items, back->slides[s].marks};
                EXPECT_TRUE(slide_equal(a, p.slides[s])) << "round " << round << " slide " << s;
            }
            // Writing what was read gives the same text again.
            auto again = write_project_json(*back);
            ASSERT_TRUE(again);
            // This holds for the labelled text too: its record gives back the unsorted form
            // without labels, so saving again means adding them again.
            EXPECT_EQ(*again, *text);
        }
        EXPECT_EQ(read_page_labels(*labelled), labels);
    }
}

TEST(ProjectJsonWrite, TextsThatAreNotUtf8StillReadBack) {
    Project p = example_project();
    Mark t;
    t.kind = ToolKind::Text;
    // Such a byte is refused by the reader, so the writer has to replace it or the saved file
    // could not be opened.
    t.text = "caf\xe9";  // Latin-1, as a file name or paste might carry
    p.slides[0].marks.push_back(t);
    auto text = write_project_json(build_project_record(p, 1920, 1080, "slide", false, {}, "na\xefve.pdf"));
    ASSERT_TRUE(text);
    auto labelled = add_page_labels_to_json(*text, std::vector<PdfSource>{{"/home/u/r\xe9sum\xe9.pdf", 3}});
    ASSERT_TRUE(labelled);
    auto back = read_project_json(*labelled);
    ASSERT_TRUE(back) << back.error();
    // Each bad byte becomes U+FFFD, the bytes ef bf bd, and the text around it stays. In
    // "na\xefve" the bad byte announces a longer character, yet the "ve" after it must not be
    // swallowed.
    EXPECT_EQ(back->slides[0].marks[1].text, "caf\xef\xbf\xbd");
    EXPECT_EQ(back->source_name, "na\xef\xbf\xbdve.pdf");
    auto labels = read_page_labels(*labelled);
    ASSERT_TRUE(labels);
    EXPECT_EQ((*labels)[0].text, "/home/u/r\xef\xbf\xbdsum\xef\xbf\xbd.pdf");
}

TEST(ProjectJsonWrite, TextTooLargeForTheReaderIsNotWritten) {
    Project p = new_project();
    Mark m;
    // In the indented form a point takes four lines and about 77 bytes, so this comes to some 92
    // million bytes against a limit of 67,108,864. The writer must refuse it, since the reader
    // would.
    m.pts.assign(1'200'000, Point{12.345678f, 98.765432f});
    add_mark(p, 0, m);
    auto text = write_project_json(build_project_record(p, 1920, 1080, "slide", false, {}, ""));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "project.json would be larger than 64 MiB");
}

TEST(ProjectJsonRead, IdCounterStartsAboveTheIdsInUse) {
    struct Case {
        const char* next_id;
        uint64_t expected;
    };
    // The reference file holds page id 1 and mark id 3.
    const Case cases[] = {{"3", 3}, {"0", 3}, {"10", 10}};
    for (const auto& c : cases) {
        auto r = read_project_json(replaced(G, "\"next-id\": 3", std::string("\"next-id\": ") + c.next_id));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->next_id, std::stoull(c.next_id));  // the record keeps what the file says
        Project p = slides_from_record(*r);
        EXPECT_EQ(p.next_id, c.expected) << c.next_id;
        // Starting from 3, the page takes 3 and the mark 5. Both are new within their own kind,
        // which is what the two checks below ask for.
        uint64_t page = add_placed_page(p, 0, 0, 0, 0, 50, 1);
        uint64_t mark = add_mark(p, 0, Mark{});
        EXPECT_GT(page, 1u);
        EXPECT_GT(mark, 3u);
    }
}

namespace {

// A project of one slide with `pages` placed pages and `marks` marks of
// `points` points each, written compactly.
std::string crowded_slide(size_t pages, size_t marks, size_t points) {
    std::string out =
        R"({"version":1,"app":"Quillmere","res-w":1920,"res-h":1080,"transition":"slide","ken-burns":false,)"
        R"("pdf-file":"source.pdf","page-aspects":[],"next-id":1,"slides":[{"items":[)";
    for (size_t i = 0; i < pages; ++i) {
        if (i) out += ',';
        out += R"({"id":1,"page":0,"x":1,"y":2,"w":30,"aspect":1,"crop":{"left":0,"right":0,"top":0,"bottom":0},"z":1})";
    }
    out += R"(],"marks":[)";
    std::string pts;
    for (size_t p = 0; p < points; ++p) pts += p ? ",[1,2]" : "[1,2]";
    for (size_t i = 0; i < marks; ++i) {
        if (i) out += ',';
        out += R"({"id":2,"kind":"Pen","pts":[)" + pts +
               R"(],"color":[1,0,0],"width":3,"opacity":1,"fill":false,"fill_color":[1,1,1],"dash":0,)"
               R"("arrows":0,"radius":0.2,"font_size":24,"bold":false,"text":""})";
    }
    out += "]}]}";
    return out;
}

} // namespace

// A slide holds at most 20,000 marks, 20,000 placed pages and a million
// points in its marks: a file with one more is refused as it is read, with
// the bound named and where reading stopped; one at the bounds reads whole.
TEST(ProjectJsonRead, ASlidePastItsBoundsIsRefused) {
    // The messages below spell these figures out, so a changed bound should fail here first and
    // show why.
    EXPECT_EQ(max_slide_marks, 20000u);
    EXPECT_EQ(max_slide_pages, 20000u);
    EXPECT_EQ(max_slide_points, 1000000u);
    struct Case {
        size_t pages, marks, points;
        const char* refusal;  // null: it reads
    };
    // Points are counted over the slide and not per mark: two marks of 500,000 just fit, while two
    // of 500,001 make 1,000,002 and are refused.
    const Case cases[] = {
        {max_slide_pages, 0, 0, nullptr},
        {max_slide_pages + 1, 0, 0, "a slide holds more than 20000 placed pages at line 1 column "},
        {0, max_slide_marks, 1, nullptr},
        {0, max_slide_marks + 1, 1, "a slide holds more than 20000 marks at line 1 column "},
        {0, 2, max_slide_points / 2, nullptr},
        {0, 2, max_slide_points / 2 + 1, "a slide holds more than 1000000 points in its marks at line 1 column "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, " << c.marks << " marks of " << c.points);
        const auto r = read_project_json(crowded_slide(c.pages, c.marks, c.points));
        if (!c.refusal) {
            ASSERT_TRUE(r.has_value()) << r.error();
            ASSERT_EQ(r->slides.size(), 1u);
            EXPECT_EQ(r->slides[0].items.size(), c.pages);
            EXPECT_EQ(r->slides[0].marks.size(), c.marks);
            continue;
        }
        ASSERT_FALSE(r.has_value());
        // The expected text stops before the column number, so this compares just the beginning of
        // the message.
        EXPECT_EQ(r.error().rfind(c.refusal, 0), 0u) << r.error();
    }
}

// What an edit may add: one mark more while the slide holds fewer than the
// bound and its points stay within theirs, one placed page more likewise.
TEST(SlideBounds, TakesAMarkOrAPageUpToTheBound) {
    // With 19,999 marks one more fits; with 20,000 even a mark without points does not.
    Slide s;
    s.marks.resize(max_slide_marks - 1);
    EXPECT_TRUE(slide_takes_mark(s, 2));
    s.marks.emplace_back();
    EXPECT_FALSE(slide_takes_mark(s, 0));
    s.marks.resize(2);
    // One mark holds 999,990 points and the other none, so a new mark may bring 10 and not 11. An
    // empty slide also refuses a single mark that is over the bound.
    s.marks[0].pts.assign(max_slide_points - 10, Point{1, 2});
    EXPECT_EQ(slide_points(s), max_slide_points - 10);
    EXPECT_TRUE(slide_takes_mark(s, 10));
    EXPECT_FALSE(slide_takes_mark(s, 11));
    EXPECT_FALSE(slide_takes_mark(Slide{}, max_slide_points + 1));
    s.items.resize(max_slide_pages - 1);
    EXPECT_TRUE(slide_takes_page(s));
    s.items.emplace_back();
    EXPECT_FALSE(slide_takes_page(s));
}

// A read stops where it is once the flag it was given is set: the program
// that is asked to end does not read a long project to its end first.
TEST(ProjectJsonRead, AReadStopsOnceItsFlagIsSet) {
    const std::string text = crowded_slide(0, 100, 2);
    // This is the type that a signal handler may write to; any handler setting it to a nonzero
    // value stops the read.
    volatile std::sig_atomic_t flag = 0;
    stop_project_reads_on(&flag);
    EXPECT_TRUE(read_project_json(text).has_value());
    flag = SIGTERM;
    const auto r = read_project_json(text);
    // The reader holds a pointer to a local variable, so it is taken back before the first ASSERT,
    // which could leave the test early and keep the pointer past the variable's life. The last
    // read shows that nothing of the stop remains.
    stop_project_reads_on(nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind("the read was stopped: the program is ending at line 1 column ", 0), 0u) << r.error();
    EXPECT_TRUE(read_project_json(text).has_value());
}

namespace {

// `slides` slides of `marks` marks and `pages` placed pages each, every
// record written as the array of its values (as small as the format allows).
std::string crowded_project(size_t slides, size_t marks, size_t pages, size_t last_marks, size_t last_pages) {
    std::string out =
        R"({"version":1,"app":"Quillmere","res-w":1920,"res-h":1080,"transition":"slide","ken-burns":false,)"
        R"("pdf-file":"source.pdf","page-aspects":[],"next-id":1,"slides":[)";
    for (size_t s = 0; s <= slides; ++s) {
        const size_t m = s == slides ? last_marks : marks, p = s == slides ? last_pages : pages;
        out += s ? ",[[" : "[[";
        for (size_t i = 0; i < p; ++i) out += i ? ",[1,0,1,2,30,1,[0,0,0,0],1]" : "[1,0,1,2,30,1,[0,0,0,0],1]";
        out += "],[";
        for (size_t i = 0; i < m; ++i)
            out += std::string(i ? "," : "") + R"([2,"Rect",[[1,2],[3,4]],[1,0,0],3,1,false,[1,1,1],0,0,0.2,24,false,""])";
        out += "]]";
    }
    out += "]}";
    return out;
}

} // namespace

// A whole project holds at most 400,000 marks and 400,000 placed pages: a
// file of many full slides past that is refused as it is read; one at the
// bounds reads whole.
TEST(ProjectJsonRead, AProjectPastItsBoundsIsRefused) {
    EXPECT_EQ(max_project_marks, 400000u);
    EXPECT_EQ(max_project_pages, 400000u);
    // 400,000 / 20,000 = 20. The same number serves for pages below, as their two bounds have the
    // same values.
    const size_t full = max_project_marks / max_slide_marks;  // 20 full slides
    ASSERT_EQ(full * max_slide_marks, max_project_marks);
    {
        const auto r = read_project_json(crowded_project(full, max_slide_marks, 0, 0, 0));
        ASSERT_TRUE(r.has_value()) << r.error();
        // The extra slide is the empty last one.
        EXPECT_EQ(r->slides.size(), full + 1);
    }
    {
        // The mark too many is alone on slide 21, so it is the project's count that refuses it.
        const auto r = read_project_json(crowded_project(full, max_slide_marks, 0, 1, 0));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().rfind("the project holds more than 400000 marks at line 1 column ", 0), 0u) << r.error();
    }
    {
        const auto r = read_project_json(crowded_project(full, 0, max_slide_pages, 0, 1));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().rfind("the project holds more than 400000 placed pages at line 1 column ", 0), 0u)
            << r.error();
    }
}

TEST(SlideBounds, AProjectTakesUpToItsBounds) {
    Project p = new_project();
    p.slides.resize(3);
    // Marks and pages sit on different slides to show that the counts run over the whole project.
    // Slide 0 is far over the bound for a single slide, which project_takes() does not look at, so
    // an edit needs the slide check as well.
    p.slides[0].marks.resize(max_project_marks - 5);
    p.slides[2].items.resize(max_project_pages - 1);
    EXPECT_EQ(project_marks(p), max_project_marks - 5);
    EXPECT_EQ(project_pages(p), max_project_pages - 1);
    // 399,995 + 5 marks and 399,999 + 1 pages reach the bounds exactly; one more of either is
    // refused, even when the other is 0.
    EXPECT_TRUE(project_takes(p, 5, 1));
    EXPECT_FALSE(project_takes(p, 6, 0));
    EXPECT_FALSE(project_takes(p, 0, 2));
}
