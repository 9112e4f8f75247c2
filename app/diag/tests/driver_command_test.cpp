// Reading commands, the folder check and the state record's text.
#include "qm/diag/driver.hpp"

#include <qm/fixtures/temp_dir.hpp>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qm::diag::DriverCommand;
using qm::diag::parse_command;

// A member of the wrong type counts as absent and does not fail the command, so each row must
// parse, even when the JSON is an array or a bare number.
TEST(DriverCommand, ReadsMembersByTheirTypes)
{
    struct Case {
        const char* json;
        std::string act;
        int32_t idx;
        // Empty when the member is missing or is not a string, as with "op":5.
        std::optional<std::string> op;
        bool right;
    };
    // An act of 2 or 9 bytes is read as empty. A whole idx keeps its low 32 bits, so 4294967297
    // (2^32 + 1) becomes 1. A fraction, a string, or 2^63, which is too large for a signed 64-bit
    // integer, leaves 0. The flag needs a real JSON true; the string "true" does not set it.
    const Case cases[] = {
        {R"({"act":"state"})", "state", 0, std::nullopt, false},
        {R"({"act":"State"})", "State", 0, std::nullopt, false},  // kept, and matches no operation
        {R"({"act":"statement"})", "", 0, std::nullopt, false},   // 9 bytes
        {R"({"act":"ab"})", "", 0, std::nullopt, false},
        {R"({"act":5})", "", 0, std::nullopt, false},
        {R"([1,2,3])", "", 0, std::nullopt, false},
        {R"("state")", "", 0, std::nullopt, false},
        {R"(42)", "", 0, std::nullopt, false},
        {R"({"act":"slide","idx":4294967297})", "slide", 1, std::nullopt, false},
        {R"({"act":"slide","idx":2.5})", "slide", 0, std::nullopt, false},
        {R"({"act":"slide","idx":-3})", "slide", -3, std::nullopt, false},
        {R"({"act":"slide","idx":9223372036854775808})", "slide", 0, std::nullopt, false},
        {R"({"act":"slide","idx":"2"})", "slide", 0, std::nullopt, false},
        {R"({"act":"tool","op":5})", "tool", 0, std::nullopt, false},
        {R"({"act":"tool","op":"laser"})", "tool", 0, std::string("laser"), false},
        {R"({"act":"click","right":"true"})", "click", 0, std::nullopt, false},
        {R"({"act":"click","right":true,"extra":{"a":[1]}})", "click", 0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto cmd = parse_command(c.json);
        // Stops the case here, because the checks below dereference cmd.
        ASSERT_TRUE(cmd) << c.json;
        EXPECT_EQ(cmd->act, c.act) << c.json;
        EXPECT_EQ(cmd->idx, c.idx) << c.json;
        EXPECT_EQ(cmd->op, c.op) << c.json;
        EXPECT_EQ(cmd->right, c.right) << c.json;
    }
}

// Whole and fractional numbers both serve as coordinates. 104 and 76.5 are exact in a float, so
// plain equality works.
TEST(DriverCommand, PositionNeedsNumbers)
{
    const auto both = parse_command(R"({"act":"click","x":104,"y":76.5})");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->x, 104.0f);
    EXPECT_EQ(both->y, 76.5f);
    // The coordinates are judged separately: the quoted x is dropped while y is kept.
    const auto text = parse_command(R"({"act":"click","x":"104","y":76})");
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->x);
    EXPECT_TRUE(text->y);
}

// Here the parser returns nothing at all, unlike the wrongly typed members above, which still give
// a command.
TEST(DriverCommand, RefusesWhatIsNotAReadableCommand)
{
    EXPECT_FALSE(parse_command(""));
    // The closing brace is missing; the next line has extra text after a complete object. Both are
    // refused.
    EXPECT_FALSE(parse_command(R"({"act":"state")"));
    EXPECT_FALSE(parse_command(R"({"act":"state"} x)"));
    // Nesting: 128 levels are read, 129 are not.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Nested empty arrays are valid JSON without an act, so depth alone decides between the
    // results here.
    EXPECT_TRUE(parse_command(nested(128)));
    EXPECT_FALSE(parse_command(nested(129)));
    EXPECT_FALSE(parse_command(nested(100000)));
    // Larger than 1 MiB, even when valid.
    std::string big = R"({"act":"state","pad":")" + std::string(qm::diag::max_command_bytes, ' ') + "\"}";
    // The padding alone has max_command_bytes bytes and the JSON around it pushes the total over
    // the limit, so size is the reason for the refusal.
    EXPECT_FALSE(parse_command(big));
}

TEST(DriverCommand, NestingSkipsStrings)
{
    // The object is the single level. The brackets sit inside a string, and the escaped quote does
    // not end it, so the three brackets after it do not count either.
    EXPECT_TRUE(qm::diag::nesting_within(R"({"a":"[[[[\"[[["})", 1));
    // Object, array, object makes three levels: too deep for 2, within 3.
    EXPECT_FALSE(qm::diag::nesting_within(R"({"a":[{}]})", 2));
    EXPECT_TRUE(qm::diag::nesting_within(R"({"a":[{}]})", 3));
}

// A folder is refused if group or others can write to it, if another user owns it, or if the path
// is not itself a directory. Being readable by others is no obstacle.
TEST(DriverFolder, OnlyAPrivateFolderOfOursIsTaken)
{
    qm::fixtures::TempDir dir("driver-folder");
    const fs::path base = dir.path();
    struct Case {
        const char* name;
        unsigned mode;
        const char* error;  // nullptr: accepted
    };
    // 0755 gives others read and search rights only. 0770 has the group write bit (020) and 0703
    // the write bit for others (002).
    const Case cases[] = {
        {"private", 0700, nullptr},
        {"readable", 0755, nullptr},
        {"group", 0770, "writable by others"},
        {"world", 0703, "writable by others"},
    };
    for (const auto& c : cases) {
        const fs::path p = base / c.name;
        // The mode is set in a separate step because the umask would strip bits from one given at
        // creation.
        fs::create_directory(p);
        ::chmod(p.c_str(), c.mode);
        const auto r = qm::diag::check_command_folder(p);
        if (!c.error) {
            EXPECT_TRUE(r) << c.name << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), p.string() + ": " + c.error);
        }
    }
    // The link leads to a folder accepted above, so the refusal shows that the link itself is
    // examined and not its target.
    fs::create_directory_symlink(base / "private", base / "link");
    EXPECT_EQ(qm::diag::check_command_folder(base / "link").error(), (base / "link").string() + ": not a directory");
    std::ofstream(base / "file") << "x";
    EXPECT_FALSE(qm::diag::check_command_folder(base / "file"));
    EXPECT_FALSE(qm::diag::check_command_folder(base / "missing"));
    // Giving a folder to another user needs root, so this check is skipped for ordinary users.
    if (::geteuid() == 0) {
        const fs::path other = base / "other";
        fs::create_directory(other);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        EXPECT_EQ(qm::diag::check_command_folder(other).error(), other.string() + ": owned by another user");
    }
}

// Compares the whole text, which pins the key order, the indentation and the number format
// together.
TEST(DriverRecord, TextIsSortedIndentedAndExact)
{
    qm::diag::DriverRecord r;
    r.busy = true;
    r.confirm = "unsaved";
    r.cur = 1;
    r.footer_y = 795.0;
    r.height = 859.0;
    // A missing width is recorded as null, not left out.
    r.width = std::nullopt;
    r.pages = 3;
    r.project.next_id = 7;
    qm::core::Slide slide;
    qm::core::PlacedPage p;
    p.id = 5;
    p.page = 2;
    p.x = 33;
    p.y = 20;
    // The float is widened to double before printing, hence 0.10000000149011612 in the expected
    // text.
    p.w = 0.1f;
    p.aspect = 1.5f;
    p.crop = {0.25f, 0, 0, 0.5f};
    p.z = 1;
    slide.items.push_back(p);
    qm::core::Mark m;
    m.id = 6;
    // The expected text shows the value 42 recorded as "Select".
    m.kind = static_cast<qm::core::ToolKind>(42);
    m.pts = {{15, 15}, {35, 35}};
    m.text = "a\"b";
    slide.marks.push_back(m);
    // The second slide is empty and must still appear, with two empty arrays.
    r.project.slides = {slide, {}};
    r.sources = std::vector<qm::core::PdfSource>{{"fixture.pdf", 3}};
    // JSON has no infinity, so the last number is expected as null.
    r.stage = {152, 144, 1304, std::numeric_limits<float>::infinity()};
    r.status = "ok";
    r.tool = "select";
    r.version = "0.1.1";
    r.complete = false;
    const std::string expected = R"({
  "busy": true,
  "complete": false,
  "confirm": "unsaved",
  "cur": 1,
  "drag_source": -1,
  "drop_slot": -1,
  "footer_y": 795.0,
  "full_screen": false,
  "height": 859.0,
  "mark_selected": -1,
  "pages": 3,
  "pictures": 0,
  "presenter": {
    "open": false
  },
  "presenting": false,
  "project": {
    "next_id": 7,
    "slides": [
      {
        "items": [
          {
            "aspect": 1.5,
            "crop": {
              "bottom": 0.5,
              "left": 0.25,
              "right": 0.0,
              "top": 0.0
            },
            "id": 5,
            "page": 2,
            "w": 0.10000000149011612,
            "x": 33.0,
            "y": 20.0,
            "z": 1
          }
        ],
        "marks": [
          {
            "arrows": 0,
            "bold": false,
            "color": [
              1.0,
              0.0,
              0.0
            ],
            "dash": 0,
            "fill": false,
            "fill_color": [
              1.0,
              1.0,
              1.0
            ],
            "font_size": 24.0,
            "id": 6,
            "kind": "Select",
            "opacity": 1.0,
            "pts": [
              [
                15.0,
                15.0
              ],
              [
                35.0,
                35.0
              ]
            ],
            "radius": 0.20000000298023224,
            "text": "a\"b",
            "width": 4.0
          }
        ]
      },
      {
        "items": [],
        "marks": []
      }
    ]
  },
  "sources": [
    [
      "fixture.pdf",
      3
    ]
  ],
  "stage": [
    152.0,
    144.0,
    1304.0,
    null
  ],
  "status": "ok",
  "tab_menu": -1,
  "tool": "select",
  "version": "0.1.1",
  "width": null
})";
    EXPECT_EQ(qm::diag::record_json(r), expected);
    // Absent sources are written as null, which keeps them apart from an empty list.
    r.sources.reset();
    EXPECT_NE(qm::diag::record_json(r).find("\"sources\": null,"), std::string::npos);
}

// A closed presenter is recorded with its "open" member alone, as the case above shows; an open
// one adds the rest.
TEST(DriverRecord, AnOpenPresenterWindowIsRecordedWithItsPlaceCounterAndPictureSizes)
{
    qm::diag::DriverRecord r;
    r.presenter.open = true;
    r.presenter.full_screen = true;
    r.presenter.x = 1920;
    r.presenter.width = 1280;
    r.presenter.height = 800;
    r.presenter.counter = "2 / 3";
    r.presenter.has_next = true;
    r.presenter.current_size = {960, 540};
    r.presenter.next_size = {960, 540};
    // Parsing both sides leaves spacing and key order out of the comparison. The y was never set
    // and is expected as 0.
    const auto record = nlohmann::json::parse(qm::diag::record_json(r));
    EXPECT_EQ(record["presenter"], nlohmann::json::parse(R"({"counter": "2 / 3", "current_size": [960, 540],
        "full_screen": true, "has_next": true, "height": 800, "next_size": [960, 540], "open": true,
        "width": 1280, "x": 1920, "y": 0})"));
}
