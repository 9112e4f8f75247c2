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

TEST(DialogAnswers, EachKindAndAnswer)
{
    const Case cases[] = {
        {"", "close-request", false, DialogStep::quit_now},
        {"", "close-request", true, DialogStep::ask_close},
        {"open", "close-request", true, DialogStep::ask_close},
        {"close", "save", true, DialogStep::save_then_quit},
        {"close", "discard", true, DialogStep::quit_now},
        {"close", "cancel", true, DialogStep::clear},
        {"open", "save", true, DialogStep::save_then_open},
        {"open", "discard", true, DialogStep::open_now},
        {"open", "cancel", true, DialogStep::clear},
        {"delete-slide", "save", false, DialogStep::run_pending},
        {"delete-slide", "discard", false, DialogStep::run_pending},
        {"delete-slide", "cancel", false, DialogStep::clear},
        {"remove-source", "save", false, DialogStep::clear},
        {"replace-source", "discard", false, DialogStep::clear},
        {"recover", "save", false, DialogStep::clear},
        {"", "", false, DialogStep::clear},
        {"close", "something else", true, DialogStep::clear},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::app::decide_dialog_answer(c.kind, c.answer, c.unsaved), c.step)
            << c.kind << " / " << c.answer << " / " << c.unsaved;
}

} // namespace
