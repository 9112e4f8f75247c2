// Crash recovery through the built program: a run killed with unsaved work
// leaves a draft beside its PDF, and the next run on that PDF offers it.
#include "one_page_project.hpp"
#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/pdf_fixtures.hpp>
#include <qm/fixtures/temp_dir.hpp>
#include <qm/fixtures/wait.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using qm::fixtures::DriverHarness;
using qm::fixtures::wait_until;
using qm::fixtures::slurp;

namespace {

bool three_pages(const nlohmann::json& r) { return r.value("pages", 0) == 3; }
bool asks_to_recover(const nlohmann::json& r) { return r.value("pages", 0) == 3 && r.value("confirm", "") == "recover"; }

class CrashRecovery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(3))); }

    // The program on the PDF with drafts every 200 ms.
    std::map<std::string, std::string> env() const
    {
        return {{"QM_TEST_DRAFT_MS", "200"}, {"QM_TEST_SAVE", written.string()}};
    }
    std::vector<std::string> args() const { return {"--lang", "en", pdf.string()};
    }

    qm::fixtures::TempDir dir{"crash-recovery"};
    fs::path pdf = dir.path() / "talk.pdf";
    fs::path draft = dir.path() / "talk.pdfqm.autosave";
    fs::path written = dir.path() / "written.pdfqm";
};

} // namespace

TEST_F(CrashRecovery, AKilledRunsDraftIsOfferedRestoredDiscardedOrKept)
{
    // Run 1: edits, a draft, the project written out, then killed.
    nlohmann::json edited;
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(h.started());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"place","idx":1})"));
        ASSERT_TRUE(h.send(R"({"act":"mark"})"));
        ASSERT_TRUE(h.wait_for_stderr("[M5] autosave -> " + draft.string())) << h.stderr_text();
        // A draft written before the mark may come first: wait for the one that holds both edits.
        ASSERT_TRUE(wait_until([&] {
            auto file = qm::core::load_project_file(draft, dir.path() / "peek");
            auto record = file ? qm::core::read_project_json(file->project_json) : std::unexpected(std::string());
            return record && record->slides.size() == 1 && record->slides[0].marks.size() == 1;
        })) << h.stderr_text();
        auto saved = h.send(R"({"act":"save"})");
        ASSERT_TRUE(saved);
        edited = saved->record["project"];
        ASSERT_EQ(edited["slides"][0]["items"].size(), 1u) << edited;
        ASSERT_EQ(edited["slides"][0]["marks"].size(), 1u) << edited;
        ASSERT_TRUE(wait_until([&] { return fs::exists(written); })) << h.stderr_text();
        ::kill(h.pid(), SIGKILL);
        EXPECT_EQ(h.wait_exit().signal, SIGKILL);
    }
    ASSERT_TRUE(fs::exists(draft));
    const std::string crash = slurp(draft);
    ASSERT_FALSE(crash.empty());
    const auto restore_draft = [&] { ASSERT_TRUE(qm::fixtures::driver_detail::write_by_rename(draft, crash)); };

    // Run 2: the offer, and "restore" brings back exactly the written project.
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", asks_to_recover)) << h.stderr_text();
        auto restored = h.send(R"({"act":"answer","op":"save"})");
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->record["confirm"], "");
        EXPECT_EQ(restored->record["status"], "Draft restored — remember to save the project");
        EXPECT_EQ(restored->record["project"], edited);
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    }

    // Run 3: "discard" deletes the draft at once.
    restore_draft();
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", asks_to_recover)) << h.stderr_text();
        auto discarded = h.send(R"({"act":"answer","op":"discard"})");
        ASSERT_TRUE(discarded);
        EXPECT_EQ(discarded->record["confirm"], "");
        EXPECT_FALSE(fs::exists(draft));
        EXPECT_EQ(discarded->record["project"]["slides"][0]["items"].size(), 0u);
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();
    }

    // Run 4: "later" keeps it through the exit; run 5: a quit without an answer keeps it too.
    restore_draft();
    for (const bool answer_later : {true, false}) {
        DriverHarness h(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", asks_to_recover)) << h.stderr_text();
        if (answer_later) {
            auto later = h.send(R"({"act":"answer","op":"cancel"})");
            ASSERT_TRUE(later);
            EXPECT_EQ(later->record["confirm"], "");
        }
        EXPECT_EQ(h.close().code, 0) << h.stderr_text();
        EXPECT_EQ(slurp(draft), crash) << answer_later;
    }
}

TEST_F(CrashRecovery, QuittingWithoutSavingLeavesNoDraft)
{
    DriverHarness h(QM_QUILLMERE_EXE, args(), env());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"mark"})"));
    ASSERT_TRUE(h.wait_for_stderr("[M5] autosave -> " + draft.string())) << h.stderr_text();
    ASSERT_TRUE(fs::exists(draft));
    // The window system's close asks first; "don't save" closes.
    auto asked = h.send(R"({"act":"answer","op":"close-request"})");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->record["confirm"], "close");
    (void)qm::fixtures::driver_detail::write_by_rename(h.commands() / "command.json",
                                                       R"({"act":"answer","op":"discard"})");
    const auto end = h.wait_exit(std::chrono::seconds(60));
    EXPECT_EQ(end.code, 0) << h.stderr_text();
    EXPECT_FALSE(fs::exists(draft));
}

// An end asked from outside (a logout's SIGTERM, Ctrl+C, a closed terminal)
// ends the program as closing it does, without the question nobody can
// answer: the edits since the last draft are in the draft, which the next
// start offers; a document without edits leaves none.
TEST_F(CrashRecovery, AnEndAskedFromOutsideKeepsTheLatestEditsInTheDraft)
{
    auto no_periodic_draft = env();
    no_periodic_draft["QM_TEST_DRAFT_MS"] = "3600000";
    int run = 0;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::error_code ec;
        fs::remove(draft, ec);
        DriverHarness h(QM_QUILLMERE_EXE, args(), no_periodic_draft);
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"place","idx":1})"));
        ASSERT_TRUE(h.send(R"({"act":"mark"})"));
        ASSERT_EQ(::kill(h.pid(), sig), 0);
        const auto end = h.wait_exit(std::chrono::seconds(60));
        EXPECT_EQ(end.signal, 0) << h.stderr_text();
        EXPECT_EQ(end.code, 0) << h.stderr_text();
        auto file = qm::core::load_project_file(draft, dir.path() / ("peek-" + std::to_string(++run)));
        ASSERT_TRUE(file) << file.error() << h.stderr_text();
        auto record = qm::core::read_project_json(file->project_json);
        ASSERT_TRUE(record) << record.error();
        ASSERT_EQ(record->slides.size(), 1u);
        EXPECT_EQ(record->slides[0].items.size(), 1u);
        EXPECT_EQ(record->slides[0].marks.size(), 1u);
    }
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), no_periodic_draft);
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", asks_to_recover)) << h.stderr_text();
    }
    {
        std::error_code ec;
        fs::remove(draft, ec);
        DriverHarness h(QM_QUILLMERE_EXE, args(), no_periodic_draft);
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
        ASSERT_EQ(::kill(h.pid(), SIGTERM), 0);
        const auto end = h.wait_exit(std::chrono::seconds(60));
        EXPECT_EQ(end.code, 0) << h.stderr_text();
        EXPECT_FALSE(fs::exists(draft)) << "a document without edits";
    }
}

TEST_F(CrashRecovery, CloseWithUnsavedChangesClosesOnlyAfterTheSave)
{
    DriverHarness h(QM_QUILLMERE_EXE, args(), env());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"mark"})"));
    auto asked = h.send(R"({"act":"answer","op":"close-request"})");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->record["confirm"], "close");
    (void)qm::fixtures::driver_detail::write_by_rename(h.commands() / "command.json", R"({"act":"answer","op":"save"})");
    const auto end = h.wait_exit(std::chrono::seconds(60));
    EXPECT_EQ(end.code, 0) << h.stderr_text();
    ASSERT_TRUE(fs::exists(written));
    auto file = qm::core::load_project_file(written, dir.path() / "peek");
    ASSERT_TRUE(file.has_value()) << file.error();
    auto record = qm::core::read_project_json(file->project_json);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->slides.at(0).marks.size(), 1u);
}

TEST_F(CrashRecovery, AFailedSaveKeepsTheWindowOpen)
{
    auto e = env();
    e["QM_TEST_SAVE"] = (dir.path() / "missing" / "x.pdfqm").string();
    DriverHarness h(QM_QUILLMERE_EXE, args(), e);
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
    ASSERT_TRUE(h.send(R"({"act":"mark"})"));
    ASSERT_TRUE(h.send(R"({"act":"answer","op":"close-request"})"));
    ASSERT_TRUE(h.send(R"({"act":"answer","op":"save"})"));
    ASSERT_TRUE(h.wait_for_stderr("[ghi] Save: chi tiết lỗi: ")) << h.stderr_text();
    auto after = h.send(R"({"act":"state"})");
    ASSERT_TRUE(after) << h.stderr_text();  // still running: the close waited for a save that failed
    EXPECT_TRUE(h.running());
    EXPECT_EQ(h.close().code, 0);
}

TEST_F(CrashRecovery, ASecondWindowOnTheDocumentWritesNoDraft)
{
    qm::fixtures::TempDir state{"shared-state"};
    auto e = env();
    e["XDG_STATE_HOME"] = state.path().string();
    DriverHarness first(QM_QUILLMERE_EXE, args(), e);
    ASSERT_TRUE(first.send_until(R"({"act":"state"})", three_pages)) << first.stderr_text();
    DriverHarness second(QM_QUILLMERE_EXE, args(), e);
    ASSERT_TRUE(second.wait_for_stderr("[M5] Open in another window — draft not saved")) << second.stderr_text();
    // Its edits are never drafted, while the first window's are.
    ASSERT_TRUE(second.send_until(R"({"act":"state"})", three_pages)) << second.stderr_text();
    ASSERT_TRUE(second.send(R"({"act":"mark"})"));
    ASSERT_TRUE(first.send(R"({"act":"mark"})"));
    ASSERT_TRUE(first.wait_for_stderr("[M5] autosave -> " + draft.string())) << first.stderr_text();
    EXPECT_EQ(second.stderr_text().find("[M5] autosave"), std::string::npos) << second.stderr_text();
    EXPECT_EQ(first.close().code, 0);
    EXPECT_EQ(second.close().code, 0);
}

// The first window on a document is killed with a draft of its edits; the
// second, refused the lock until then, takes it over. Closed without an edit
// of its own, it leaves that draft for the next start, which offers it.
TEST_F(CrashRecovery, AWindowThatTakesOverFromAKilledOneLeavesItsDraft)
{
    qm::fixtures::TempDir state{"shared-state"};
    auto e = env();
    e["XDG_STATE_HOME"] = state.path().string();
    std::string crash;
    {
        DriverHarness first(QM_QUILLMERE_EXE, args(), e);
        ASSERT_TRUE(first.send_until(R"({"act":"state"})", three_pages)) << first.stderr_text();
        DriverHarness second(QM_QUILLMERE_EXE, args(), e);
        ASSERT_TRUE(second.wait_for_stderr("[M5] Open in another window — draft not saved")) << second.stderr_text();
        ASSERT_TRUE(first.send(R"({"act":"place","idx":1})"));
        ASSERT_TRUE(first.wait_for_stderr("[M5] autosave -> " + draft.string())) << first.stderr_text();
        ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
        first.wait_exit();
        crash = slurp(draft);
        ASSERT_FALSE(crash.empty());
        ASSERT_TRUE(second.send_until(R"({"act":"state"})", three_pages)) << second.stderr_text();
        EXPECT_EQ(second.close().code, 0) << second.stderr_text();
    }
    EXPECT_EQ(slurp(draft), crash);
    DriverHarness next(QM_QUILLMERE_EXE, args(), e);
    ASSERT_TRUE(next.send_until(R"({"act":"state"})", asks_to_recover)) << next.stderr_text();
    auto restored = next.send(R"({"act":"answer","op":"save"})");
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->record["project"]["slides"][0]["items"].size(), 1u) << next.stderr_text();
}

// Text typed into a box and not applied: the minute's draft holds it (the
// run then killed), and so does the draft of an end asked from outside; the
// next start restores it.
TEST_F(CrashRecovery, TextTypedIntoABoxIsInTheDraft)
{
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed after the minute's draft" : "ended by SIGTERM");
        std::error_code ec;
        fs::remove(draft, ec);
        auto e = env();
        if (!killed)
            e["QM_TEST_DRAFT_MS"] = "3600000";
        {
            DriverHarness h(QM_QUILLMERE_EXE, args(), e);
            auto shown = h.send_until(R"({"act":"state"})", three_pages);
            ASSERT_TRUE(shown) << h.stderr_text();
            const auto& stage = shown->record["stage"];
            const double x = stage[0].get<double>() + stage[2].get<double>() * 0.3;
            const double y = stage[1].get<double>() + stage[3].get<double>() * 0.3;
            ASSERT_TRUE(h.send(R"({"act":"tool","op":"text"})"));
            auto boxed = h.send(fmt::format(R"({{"act":"click","x":{},"y":{}}})", x, y));
            ASSERT_TRUE(boxed);
            ASSERT_GE(boxed->record.value("mark_selected", -1), 0) << h.stderr_text();
            const std::string drafted = "[M5] autosave -> " + draft.string();
            if (killed) {
                ASSERT_TRUE(h.wait_for_stderr(drafted)) << h.stderr_text();  // the empty box
            }
            const auto drafts_before = [&] {
                const std::string err = h.stderr_text();
                std::size_t n = 0;
                for (auto at = err.find(drafted); at != std::string::npos; at = err.find(drafted, at + 1))
                    ++n;
                return n;
            };
            const std::size_t before = drafts_before();
            auto typed = h.send(R"({"act":"type","op":"typed, not applied"})");
            ASSERT_TRUE(typed);
            EXPECT_EQ(typed->record["project"]["slides"][0]["marks"][0]["text"], "");
            if (killed) {
                ASSERT_TRUE(wait_until([&] { return drafts_before() > before; })) << h.stderr_text();
                ASSERT_EQ(::kill(h.pid(), SIGKILL), 0);
                h.wait_exit();
            } else {
                ASSERT_EQ(::kill(h.pid(), SIGTERM), 0);
                EXPECT_EQ(h.wait_exit(std::chrono::seconds(60)).code, 0) << h.stderr_text();
            }
        }
        auto file = qm::core::load_project_file(draft, dir.path() / (killed ? "peek-killed" : "peek-ended"));
        ASSERT_TRUE(file) << file.error();
        auto record = qm::core::read_project_json(file->project_json);
        ASSERT_TRUE(record && record->slides.size() == 1 && record->slides[0].marks.size() == 1);
        EXPECT_EQ(record->slides[0].marks[0].text, "typed, not applied");
        DriverHarness next(QM_QUILLMERE_EXE, args(), e);
        ASSERT_TRUE(next.send_until(R"({"act":"state"})", asks_to_recover)) << next.stderr_text();
        auto restored = next.send(R"({"act":"answer","op":"save"})");
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->record["project"]["slides"][0]["marks"][0]["text"], "typed, not applied");
        EXPECT_EQ(next.close().code, 0);
    }
}

namespace {

// A project of one slide holding page 1 of a two-page PDF, beside the talk.
fs::path other_project(const fs::path& dir)
{
    const fs::path pdf = dir / "other.pdf";
    EXPECT_TRUE(qm::fixtures::write_pdf(pdf, qm::fixtures::pages(2)));
    const auto text = qm::test::one_page_slide_json(1, {0.7071f, 0.7071f}, "other.pdf");
    EXPECT_TRUE(text.has_value());
    const fs::path project = dir / "other.pdfqm";
    EXPECT_TRUE(qm::core::save_project_file(project, *text, pdf, {}).has_value());
    return project;
}

bool shows_other(const nlohmann::json& r)
{
    const std::string status = r.value("status", "");
    return r.value("pages", 0) == 2 && status.starts_with("Opened ") && status.find("other.pdfqm") != std::string::npos;
}

// Reads the state a few times: a start that offers a draft has done so by then.
bool offers_nothing(DriverHarness& h)
{
    for (int i = 0; i < 5; ++i) {
        const auto r = h.send(R"({"act":"state"})");
        if (!r || r->record.value("confirm", "") != "")
            return false;
    }
    return true;
}

} // namespace

// Edits, their draft, then another document opened in this window with the
// edits saved or let go: the first document's draft goes as closing deletes
// it, and its next start offers nothing.
TEST_F(CrashRecovery, OpeningAnotherDocumentAfterDontSaveOrSaveLeavesNoDraft)
{
    const fs::path other = other_project(dir.path());
    for (const char* answer : {"discard", "save"}) {
        SCOPED_TRACE(answer);
        std::error_code ec;
        fs::remove(written, ec);
        auto e = env();
        e["QM_TEST_OPEN"] = other.string();
        {
            DriverHarness h(QM_QUILLMERE_EXE, args(), e);
            ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
            ASSERT_TRUE(h.send(R"({"act":"place","idx":1})"));
            ASSERT_TRUE(h.wait_for_stderr("[M5] autosave -> " + draft.string())) << h.stderr_text();
            ASSERT_TRUE(fs::exists(draft));
            // The menu's Open runs a moment after it is chosen, and asks first.
            ASSERT_TRUE(h.send(R"({"act":"pdf","op":"open"})"));
            ASSERT_TRUE(h.send_until(R"({"act":"state"})",
                                     [](const nlohmann::json& r) { return r.value("confirm", "") == "open"; }))
                << h.stderr_text();
            ASSERT_TRUE(h.send(fmt::format(R"({{"act":"answer","op":"{}"}})", answer)));
            ASSERT_TRUE(h.send_until(R"({"act":"state"})", shows_other)) << h.stderr_text();
            EXPECT_FALSE(fs::exists(draft));
            if (std::string(answer) == "save") {
                EXPECT_TRUE(fs::exists(written));
            }
            EXPECT_EQ(h.close().code, 0) << h.stderr_text();
        }
        EXPECT_FALSE(fs::exists(draft));
        DriverHarness next(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(next.send_until(R"({"act":"state"})", three_pages)) << next.stderr_text();
        EXPECT_TRUE(offers_nothing(next)) << next.stderr_text();
        EXPECT_EQ(next.close().code, 0) << next.stderr_text();
    }
}

// A crash draft put off ("later") stays through opening another document,
// for its own document's next start; the document opened then drafts and
// closes by its own rules: its draft, let go at the close, is not offered.
TEST_F(CrashRecovery, ADraftPutOffStaysThroughOpeningAnotherDocument)
{
    const fs::path other = other_project(dir.path());
    const fs::path other_draft = dir.path() / "other.project.pdfqm.autosave";
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", three_pages)) << h.stderr_text();
        ASSERT_TRUE(h.send(R"({"act":"place","idx":1})"));
        ASSERT_TRUE(h.wait_for_stderr("[M5] autosave -> " + draft.string())) << h.stderr_text();
        ASSERT_EQ(::kill(h.pid(), SIGKILL), 0);
        h.wait_exit();
    }
    const std::string crash = slurp(draft);
    ASSERT_FALSE(crash.empty());
    auto e = env();
    e["QM_TEST_OPEN"] = other.string();
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), e);
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", asks_to_recover)) << h.stderr_text();
        auto later = h.send(R"({"act":"answer","op":"cancel"})");
        ASSERT_TRUE(later);
        EXPECT_EQ(later->record["confirm"], "");
        // Nothing unsaved: the other document opens at once.
        ASSERT_TRUE(h.send(R"({"act":"pdf","op":"open"})"));
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", shows_other)) << h.stderr_text();
        EXPECT_EQ(slurp(draft), crash);
        // An edit there, its draft, and a close that lets it go.
        ASSERT_TRUE(h.send(R"({"act":"mark"})"));
        ASSERT_TRUE(h.wait_for_stderr("[M5] autosave -> " + other_draft.string())) << h.stderr_text();
        auto asked = h.send(R"({"act":"answer","op":"close-request"})");
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->record["confirm"], "close");
        (void)qm::fixtures::driver_detail::write_by_rename(h.commands() / "command.json",
                                                           R"({"act":"answer","op":"discard"})");
        EXPECT_EQ(h.wait_exit(std::chrono::seconds(60)).code, 0) << h.stderr_text();
    }
    EXPECT_EQ(slurp(draft), crash);
    EXPECT_FALSE(fs::exists(other_draft));
    {
        DriverHarness h(QM_QUILLMERE_EXE, args(), env());
        ASSERT_TRUE(h.send_until(R"({"act":"state"})", asks_to_recover)) << h.stderr_text();
    }
    DriverHarness h(QM_QUILLMERE_EXE, {"--lang", "en", other.string()}, env());
    ASSERT_TRUE(h.send_until(R"({"act":"state"})", [](const nlohmann::json& r) { return r.value("pages", 0) == 2; }))
        << h.stderr_text();
    EXPECT_TRUE(offers_nothing(h)) << h.stderr_text();
    EXPECT_EQ(h.close().code, 0) << h.stderr_text();
}
