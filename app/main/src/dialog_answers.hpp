#pragma once
// What an answer to the main window's question does. The question's kind is
// the bridge's dialog_kind; "close-request" arrives when the window system
// asks to close the window.
#include <memory>
#include <string>
#include <string_view>

namespace qm::exports {
class WeakMainWindow;
}

namespace qm::app {

struct ActionContext;

enum class DialogStep {
    stay,            // nothing: the question (if any) stays as it is
    clear,           // drop the question
    cancel,          // drop the question (back to "recover" while a draft is on offer) and the path to open
    run_pending,     // drop the question, then do the confirmed action
    drop_pending,    // drop the question and its waiting action
    open_now,        // drop the question, open after 60 ms
    save_then_open,  // drop the question, save after 60 ms, open once saved
    close_now,       // drop the question, close the window
    save_then_close, // drop the question, save after 60 ms, close once saved
    ask_close,       // show the unsaved-changes question before closing
    keep_draft_then_ask_close,  // move the offered draft aside, then ask
    recovery,        // the "recover" question's own answers
    changed_on_disk, // the answers of the question whether to write over a file changed on disk
};

struct DialogFacts {
    std::string_view kind;
    std::string_view answer;
    bool unsaved = false;
};

DialogStep decide_dialog_answer(const DialogFacts& facts);

// The dialog-action handler: decides, then acts on the window and the cells.
void handle_dialog_action(const std::shared_ptr<ActionContext>& actions, const std::string& answer);

// The zero-delay timer body that closes the window: hides it (hiding does not
// end the toolkit's loop), then quits the loop.
void close_window_tick(const exports::WeakMainWindow& window);

} // namespace qm::app
