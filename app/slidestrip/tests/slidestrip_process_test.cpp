// The band under the editor in the built program, driven through its command
// folder: settings chosen with real clicks reach the saved project, a card
// dragged sideways moves its slide, a card's menu duplicates or deletes its
// slide, and on a long project the wheel reaches the last card.
#include <gtest/gtest.h>
#include <qm/core/archive.hpp>
#include <qm/core/project_json.hpp>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/fixtures/wait.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::wait_until;
using Shown = qm::fixtures::ShownText;
using qm::fixtures::count_of;
using qm::fixtures::find_text;
using nlohmann::json;

namespace {

constexpr const char* k_state = R"({"act":"state"})";

// The last (topmost) shown text that reads `text`, waiting (bounded) for it.
std::optional<Shown> wait_text(DriverHarness& h, const std::string& text, const std::string& name = {})
{
    // The bound counts rounds, not time: there is no sleep here, so the longest wait is as long as
    // a hundred calls of shown_texts() take.
    for (int i = 0; i < 100; ++i) {
        std::optional<Shown> hit;
        // The loop runs on after a hit, so a later match replaces an earlier one. An empty `name`
        // accepts the text from whichever element shows it.
        for (const Shown& s : h.shown_texts())
            if (s.text == text && (name.empty() || s.name == name))
                hit = s;
        // A text that is already on screen returns in the first round. A caller waiting for a
        // change must therefore pick a text or name that the old screen did not have.
        if (hit)
            return hit;
    }
    return std::nullopt;
}

// Sends no "right" key; the tests that press the right button build their own command with "right"
// set to true.
std::string click(double x, double y) { return json{{"act", "click"}, {"x", x}, {"y", y}}.dump(); }
std::string pointer(const char* op, double x, double y)
{
    return json{{"act", "pointer"}, {"op", op}, {"x", x}, {"y", y}}.dump();
}

// A missing "pages" counts as 0 and a missing "busy" as true, so an incomplete record reads as not
// ready. "stage" has no such fallback: it is read last, once the first two checks hold, and must
// then be present with at least three elements.
bool ready(const json& r, int pages)
{
    return r.value("pages", 0) == pages && !r.value("busy", true) && r["stage"][2].get<double>() > 100;
}

// The reference points into `r`, so the record has to outlive it. That is why callers keep the
// reply in a named variable before looking at its slides.
const json& slides(const json& r) { return r["project"]["slides"]; }

} // namespace

TEST(SlideStripProcess, SettingsChosenInTheBandReachTheSavedProject)
{
    qm::fixtures::TempDir dir{"strip-settings"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2, qm::fixtures::a4_landscape)));
    const fs::path target = dir.path() / "out.pdfqm";
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", pdf.string()}, {{"QM_TEST_SAVE", target.string()}});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return slides(r)[0]["items"].size() == 1;
    }));

    // The name "value" picks the text shown in the field itself, as opposed to the same words in a
    // row of its list.
    const auto size = wait_text(h, "1920 × 1080 · 16:9", "value");
    ASSERT_TRUE(size) << h.stderr_text();
    ASSERT_TRUE(h.send(click(size->cx(), size->cy())));
    const auto k4 = wait_text(h, "3840 × 2160 · 4K");
    ASSERT_TRUE(k4) << "the size list did not open";
    EXPECT_LT(k4->y, size->y);  // it opens upward
    ASSERT_TRUE(h.send(click(k4->cx(), k4->cy())));
    // The chosen row reads the same as the field will, so without "value" this could match the
    // open list. Waiting for the field shows that the choice has arrived before the next one is
    // made.
    ASSERT_TRUE(wait_text(h, "3840 × 2160 · 4K", "value"));

    const auto transition = wait_text(h, "Trượt", "value");
    ASSERT_TRUE(transition);
    ASSERT_TRUE(h.send(click(transition->cx(), transition->cy())));
    const auto cube = wait_text(h, "Khối 3D");
    ASSERT_TRUE(cube);
    ASSERT_TRUE(h.send(click(cube->cx(), cube->cy())));
    ASSERT_TRUE(wait_text(h, "Khối 3D", "value"));

    // This setting has no value text to wait for, so its click is checked only through "ken-burns"
    // in the saved project.
    const auto pan = wait_text(h, "Lia máy", "label");
    ASSERT_TRUE(pan);
    ASSERT_TRUE(h.send(click(pan->cx(), pan->cy())));

    ASSERT_TRUE(h.send(R"({"act":"save"})"));
    // The reply to "save" is not taken as proof that the file is there; its appearance is polled
    // for up to ten seconds.
    ASSERT_TRUE(wait_until([&] { return fs::exists(target); }, std::chrono::seconds(10))) << h.stderr_text();
    // The project is read back from disk with the core loader while the program is still running,
    // so the checks below see what was written, not what the window shows.
    const auto file = qm::core::load_project_file(target, dir.path() / "peek");
    ASSERT_TRUE(file) << file.error();
    const json project = json::parse(file->project_json);
    EXPECT_EQ(project["res-w"], 3840);
    EXPECT_EQ(project["res-h"], 2160);
    EXPECT_EQ(project["transition"], "cube");
    EXPECT_EQ(project["ken-burns"], true);
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(SlideStripProcess, DraggingACardMovesItsSlideAndDeleteThenAsks)
{
    qm::fixtures::TempDir dir{"strip-drag"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2, qm::fixtures::a4_landscape)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", pdf.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return slides(r)[0]["items"].size() == 1;
    }));
    // Three more slides: the cards take their middle size.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.send(R"({"act":"slide","op":"duplicate","idx":0})"));
    // Starting with slide 0 as the current one gives the later check its meaning: "cur" going from
    // 0 to 1 shows that the selection followed the moved slide.
    ASSERT_TRUE(h.send(R"({"act":"nav","idx":0})"));
    const auto at_first = h.send_until(k_state, [](const json& r) { return slides(r).size() == 4 && r["cur"] == 0; });
    ASSERT_TRUE(at_first) << h.stderr_text();
    // The duplicates hold one item each as well, so an item count cannot tell them from the
    // original. The item's id can, and the wait after the drop looks for it.
    const std::uint64_t first_id = slides(at_first->record)[0]["items"][0]["id"];

    const auto one = wait_text(h, "Trang 1", "caption");
    const auto two = wait_text(h, "Trang 2", "caption");
    ASSERT_TRUE(one && two);
    const double pitch = two->cx() - one->cx();
    // The pointer positions below are fixed pixel offsets worked out for this pitch. With another
    // card size the drag would end over a different slot, so the test stops here.
    ASSERT_NEAR(pitch, 96, 0.5) << "the cards are not in their middle size";
    // 10 px into card 0, then 200 px to the right: slot 2, the slide lands at 1.
    const double x0 = one->cx() - 44 + 10, y = one->cy();
    // The pointer is first brought over the card, then pressed, then moved in four steps of 50 px
    // with the button held, so the band gets a gradual drag and not one jump.
    ASSERT_TRUE(h.send(pointer("move", x0, y)));
    ASSERT_TRUE(h.send(pointer("down", x0, y)));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(h.send(pointer("move", x0 + 50 * step, y)));
    // The drag has to be read before the release, because both fields go back to -1 once the card
    // is dropped.
    const auto dragging = h.send(k_state);
    ASSERT_TRUE(dragging);
    EXPECT_EQ(dragging->record["drag_source"], 0);
    // The press is 34 px left of the first card's centre, so 200 px further is 166 px right of it:
    // past the second centre at 96, short of the third at 192. That gap is slot 2. Slots count the
    // dragged card too, so taking it out of index 0 makes the landing index 1.
    EXPECT_EQ(dragging->record["drop_slot"], 2);
    ASSERT_TRUE(h.send(pointer("up", x0 + 200, y)));
    const auto moved = h.send_until(k_state, [&](const json& r) {
        return slides(r).size() == 4 && slides(r)[1]["items"].size() == 1 &&
               slides(r)[1]["items"][0]["id"].get<std::uint64_t>() == first_id;
    });
    ASSERT_TRUE(moved) << h.stderr_text();
    EXPECT_EQ(moved->record["cur"], 1);
    EXPECT_EQ(moved->record["drag_source"], -1);
    EXPECT_EQ(moved->record["drop_slot"], -1);

    // The strip holds the keys: Delete asks before deleting a slide with content.
    const auto asked = h.send(R"({"act":"key","op":"delete"})");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->record["confirm"], "delete-slide");
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

namespace {

// Writes a one-page PDF and a project of `count` empty slides into `dir` and returns the project's
// path. The caller's temporary folder must therefore live as long as the program uses it. The
// checks are EXPECT_ because gtest's ASSERT_ macros cannot be used in a function that returns a
// value.
fs::path long_project(const fs::path& dir, int count)
{
    const fs::path pdf = dir / "one.pdf";
    EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(1, qm::fixtures::a4_landscape)));
    qm::core::ProjectIo io;
    io.source_name = "one.pdf";
    // Width over height of an A4 landscape page in points, about 1.415. There is one entry because
    // the PDF has one page.
    io.page_aspects = {842.0f / 595.0f};
    // The added slides are default ones without items, which the delete test relies on when it
    // expects no question for an empty slide.
    io.slides.resize(static_cast<std::size_t>(count));
    io.next_id = 1;
    const auto text = qm::core::write_project_json(io);
    EXPECT_TRUE(text.has_value());
    const fs::path project = dir / "long.pdfqm";
    EXPECT_TRUE(qm::core::save_project_file(project, *text, pdf, {}).has_value());
    return project;
}

} // namespace

TEST(SlideStripProcess, ARightPressOnACardOpensTheSlideMenuWhoseDuplicateCopiesThatSlide)
{
    qm::fixtures::TempDir dir{"strip-menu"};
    const fs::path pdf = dir.path() / "a.pdf";
    ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2, qm::fixtures::a4_landscape)));
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", pdf.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 2); })) << h.stderr_text();
    // Slide 1 holds page 1; slide 2, its copy, also page 2.
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return slides(r)[0]["items"].size() == 1;
    })) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"slide","op":"duplicate","idx":0})"));
    ASSERT_TRUE(h.send(R"({"act":"nav","idx":1})"));
    // "place" names a page, not a slide: the page goes onto the current slide. Without waiting for
    // "cur" to be 1, page 2 could land on the first slide.
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return slides(r).size() == 2 && r["cur"] == 1; }));
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":1})", [](const json& r) {
        return slides(r)[1]["items"].size() == 2;
    })) << h.stderr_text();
    // The current slide must differ from the card pressed below. If they were the same, a menu
    // that acted on the current slide would pass too.
    ASSERT_TRUE(h.send(R"({"act":"nav","idx":0})"));
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return r["cur"] == 0; }));

    // The second card, pressed with the right button.
    const auto two = wait_text(h, "Slide 2", "caption");
    ASSERT_TRUE(two) << h.stderr_text();
    ASSERT_TRUE(h.send(json{{"act", "click"}, {"x", two->cx()}, {"y", two->cy()}, {"right", true}}.dump()));
    const auto duplicate = wait_text(h, "Duplicate slide");
    ASSERT_TRUE(duplicate) << h.stderr_text();
    ASSERT_TRUE(wait_text(h, "Delete slide"));

    ASSERT_TRUE(h.send(click(duplicate->cx(), duplicate->cy())));
    const auto copied = h.send_until(k_state, [](const json& r) { return slides(r).size() == 3; });
    ASSERT_TRUE(copied) << h.stderr_text();
    // The copy is of the pressed slide (two pages), not of the current one (one page).
    EXPECT_EQ(slides(copied->record)[0]["items"].size(), 1u);
    // The item counts go from 1, 2 to 1, 2, 2. Copying the current slide would have given 1, 1, 2,
    // so index 1 is the check that tells the two apart.
    EXPECT_EQ(slides(copied->record)[1]["items"].size(), 2u);
    EXPECT_EQ(slides(copied->record)[2]["items"].size(), 2u);
    // One fresh look is enough for something that should be absent; wait_text would go through its
    // hundred rounds before giving up.
    EXPECT_FALSE(find_text(h.shown_texts(), "Duplicate slide"));  // the menu closed
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(SlideStripProcess, TheSlideMenusDeleteRemovesAnEmptySlideAndAsksForOneWithContent)
{
    qm::fixtures::TempDir dir{"strip-menu-delete"};
    // Three empty slides; the first then gets a page.
    const fs::path project = long_project(dir.path(), 3);
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", project.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 1) && slides(r).size() == 3; }))
        << h.stderr_text();
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return slides(r)[0]["items"].size() == 1;
    })) << h.stderr_text();

    struct Step {
        const char* card;     // the card pressed with the right button
        const char* confirm;  // the question asked, "" for none
        std::size_t slides;   // slides left once it is done
    };
    // The order matters: removing the third slide leaves the caption "Slide 1" on the slide with
    // the page. The other way round, two slides would remain and no card would read "Slide 3".
    const Step steps[] = {
        {"Slide 3", "", 2},              // empty: gone at once
        {"Slide 1", "delete-slide", 1},  // with content: asked, gone on "Delete"
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.card);
        const auto card = wait_text(h, step.card, "caption");
        ASSERT_TRUE(card) << h.stderr_text();
        ASSERT_TRUE(h.send(json{{"act", "click"}, {"x", card->cx()}, {"y", card->cy()}, {"right", true}}.dump()));
        // "tab_menu" is zero or more while the menu is open and -1 when it is closed, so it is
        // read once before and once after the row is clicked.
        const auto pressed = h.send(k_state);
        ASSERT_TRUE(pressed);
        EXPECT_GE(pressed->record["tab_menu"].get<int>(), 0);
        const auto del = wait_text(h, "Delete slide");
        ASSERT_TRUE(del) << "the slide menu did not open";
        ASSERT_TRUE(h.send(click(del->cx(), del->cy())));
        const auto after = h.send(k_state);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->record["tab_menu"], -1);  // the menu closed before its call
        EXPECT_EQ(after->record["confirm"], step.confirm);
        // An empty `confirm` starts with the terminating zero, so the step for the empty slide
        // skips the question.
        if (*step.confirm) {
            EXPECT_EQ(slides(after->record).size(), step.slides + 1) << "deleted without asking";
            // wait_text compares whole texts, so "Delete" finds the button and cannot match the
            // menu row "Delete slide".
            const auto yes = wait_text(h, "Delete");
            ASSERT_TRUE(yes) << "the question shows no Delete button";
            ASSERT_TRUE(h.send(click(yes->cx(), yes->cy())));
        }
        // Waiting for the question to be gone as well as for the count lets the next step start
        // with nothing open over the cards.
        const auto done = h.send_until(k_state, [&](const json& r) {
            return slides(r).size() == step.slides && r["confirm"] == "";
        });
        ASSERT_TRUE(done) << h.stderr_text();
    }
    // What is left is the slide that was empty.
    const auto last = h.send(k_state);
    ASSERT_TRUE(last);
    EXPECT_TRUE(slides(last->record)[0]["items"].empty());
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

// The same menu from the keyboard alone: the context-menu key opens it for the
// current slide, Down then Return deletes it (asking first, as it has content),
// Space on its first row duplicates.
TEST(SlideStripProcess, TheContextMenuKeyDuplicatesAndDeletesTheCurrentSlide)
{
    qm::fixtures::TempDir dir{"strip-menu-keys"};
    const fs::path project = long_project(dir.path(), 3);
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", project.string()});
    ASSERT_TRUE(h.send_until(k_state, [](const json& r) { return ready(r, 1) && slides(r).size() == 3; }))
        << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"nav","idx":1})"));
    // "idx" 0 is the PDF's single page, while the slide it lands on is the current one, index 1.
    // The condition checks both.
    ASSERT_TRUE(h.send_until(R"({"act":"place","idx":0})", [](const json& r) {
        return r["cur"] == 1 && slides(r)[1]["items"].size() == 1;
    })) << h.stderr_text();

    const auto key = [&](const char* op) { return h.send(json{{"act", "key"}, {"op", op}}.dump()).has_value(); };
    ASSERT_TRUE(key("menu"));
    // The menu must be seen open before Space is sent, so that the key acts on its first row.
    ASSERT_TRUE(wait_text(h, "Duplicate slide")) << "the slide menu did not open";
    ASSERT_TRUE(key("space"));
    const auto copied = h.send_until(k_state, [](const json& r) { return slides(r).size() == 4; });
    ASSERT_TRUE(copied) << h.stderr_text();
    EXPECT_EQ(copied->record["tab_menu"], -1);
    // The other two slides are empty, so one item at index 2 can only be the copy, placed right
    // after its source at index 1.
    EXPECT_EQ(slides(copied->record)[2]["items"].size(), 1u) << "the copy follows its slide";

    // Selects the original again by index, so the rest does not depend on which slide is current
    // after a duplication.
    ASSERT_TRUE(h.send(R"({"act":"nav","idx":1})"));
    ASSERT_TRUE(key("menu"));
    ASSERT_TRUE(wait_text(h, "Delete slide"));
    ASSERT_TRUE(key("down"));
    ASSERT_TRUE(key("return"));
    const auto asked = h.send_until(k_state, [](const json& r) { return r["confirm"] == "delete-slide"; });
    ASSERT_TRUE(asked) << h.stderr_text();
    EXPECT_EQ(slides(asked->record).size(), 4u) << "deleted without asking";
    // The question's own Return answers it.
    ASSERT_TRUE(key("return"));
    // Four slides less the confirmed one leaves three, and an empty "confirm" shows that the
    // question has closed.
    const auto done = h.send_until(k_state, [](const json& r) { return slides(r).size() == 3 && r["confirm"] == ""; });
    ASSERT_TRUE(done) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}

TEST(SlideStripProcess, OnFiveHundredSlidesTheWheelReachesTheLastCard)
{
    qm::fixtures::TempDir dir{"strip-long"};
    const fs::path project = long_project(dir.path(), 500);
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "vi", project.string()});
    const auto opened = h.send_until(k_state, [](const json& r) { return ready(r, 1) && slides(r).size() == 500; });
    ASSERT_TRUE(opened) << h.stderr_text();
    // With this many slides the caption is the bare number, not "Trang 1" as on the larger cards
    // of the drag test.
    const auto first = wait_text(h, "1", "caption");
    ASSERT_TRUE(first) << h.stderr_text();
    bool last_shown = false;
    for (const Shown& s : h.shown_texts())
        last_shown = last_shown || (s.text == "500" && s.name == "caption");
    EXPECT_FALSE(last_shown) << "the last card shows before any scrolling";
    // For "wheel", "idx" carries the amount of turning. 1000 is far more than the strip needs for
    // 500 cards, so it should come to rest at its end. The first card's centre serves as a point
    // inside the band.
    ASSERT_TRUE(h.send(json{{"act", "wheel"}, {"x", first->cx()}, {"y", first->cy()}, {"idx", 1000}}.dump()));
    const auto last = wait_text(h, "500", "caption");
    ASSERT_TRUE(last) << "the last card is not shown after the wheel";
    ASSERT_TRUE(h.send(click(last->cx(), last->cy())));
    // Slide indexes start at 0, so the card captioned 500 is slide 499.
    const auto chosen = h.send_until(k_state, [](const json& r) { return r["cur"] == 499; });
    ASSERT_TRUE(chosen) << h.stderr_text();
    // And back to the start.
    ASSERT_TRUE(h.send(json{{"act", "wheel"}, {"x", first->cx()}, {"y", first->cy()}, {"op", "up"}, {"idx", 1000}}.dump()));
    ASSERT_TRUE(wait_text(h, "1", "caption"));
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
