#include "dialog_answers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qm::app::DialogStep;

struct Case {
    const char* kind;
    const char* answer;
    bool unsaved;
    DialogStep step;
};

TEST(DialogAnswers, EachKindAnswerAndUnsavedState)
{
    const Case cases[] = {
        // The window system's close: asks only with unsaved changes, and never over another question.
        {"", "close-request", false, DialogStep::close_now},
        {"", "close-request", true, DialogStep::ask_close},
        {"recover", "close-request", false, DialogStep::close_now},
        {"recover", "close-request", true, DialogStep::keep_draft_then_ask_close},
        {"open", "close-request", true, DialogStep::stay},
        {"close", "close-request", true, DialogStep::stay},
        {"delete-slide", "close-request", true, DialogStep::stay},
        {"remove-source", "close-request", false, DialogStep::stay},
        {"replace-source", "close-request", true, DialogStep::stay},
        // The unsaved-changes questions.
        {"close", "save", true, DialogStep::save_then_close},
        {"close", "discard", true, DialogStep::close_now},
        {"close", "cancel", true, DialogStep::cancel},
        {"close", "something else", true, DialogStep::stay},
        {"open", "save", true, DialogStep::save_then_open},
        {"open", "discard", false, DialogStep::open_now},
        {"open", "cancel", true, DialogStep::cancel},
        // Confirmations: only the primary answer runs the waiting action.
        {"delete-slide", "save", false, DialogStep::run_pending},
        {"delete-slide", "discard", false, DialogStep::drop_pending},
        {"delete-slide", "cancel", true, DialogStep::drop_pending},
        {"remove-source", "save", false, DialogStep::run_pending},
        {"remove-source", "cancel", false, DialogStep::drop_pending},
        {"replace-source", "save", true, DialogStep::run_pending},
        {"replace-source", "discard", false, DialogStep::drop_pending},
        // The recovery offer answers through its own flow, whatever the answer.
        {"recover", "save", false, DialogStep::recovery},
        {"recover", "save", true, DialogStep::recovery},
        {"recover", "discard", false, DialogStep::recovery},
        {"recover", "cancel", true, DialogStep::recovery},
        // Writing over a file changed on disk: its own flow, and a close waits for its answer.
        {"changed-on-disk", "save", true, DialogStep::changed_on_disk},
        {"changed-on-disk", "discard", true, DialogStep::changed_on_disk},
        {"changed-on-disk", "cancel", false, DialogStep::changed_on_disk},
        {"changed-on-disk", "close-request", true, DialogStep::stay},
        // No question, or one nobody knows.
        {"", "save", true, DialogStep::stay},
        {"", "discard", false, DialogStep::stay},
        {"", "cancel", false, DialogStep::cancel},
        {"mystery", "save", false, DialogStep::clear},
        {"mystery", "cancel", false, DialogStep::cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::app::decide_dialog_answer({c.kind, c.answer, c.unsaved}), c.step)
            << c.kind << " / " << c.answer << " / " << c.unsaved;
}

} // namespace
