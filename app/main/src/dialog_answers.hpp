#pragma once
// What an answer to the main window's question does. The question's kind is
// the bridge's dialog_kind; "close-request" arrives when the window system
// asks to close the window.
#include <string_view>

namespace qm::app {

enum class DialogStep {
    clear,           // drop the question (and any action waiting on it)
    run_pending,     // do the confirmed action, then drop the question
    open_now,        // open without saving
    save_then_open,
    quit_now,
    save_then_quit,
    ask_close,       // show the unsaved-changes question before closing
};

DialogStep decide_dialog_answer(std::string_view kind, std::string_view answer, bool unsaved);

} // namespace qm::app
