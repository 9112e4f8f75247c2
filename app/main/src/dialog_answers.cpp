/*
 * Turns an answer to the main window's question into one DialogStep and carries it out. The choice
 * is a pure function of the question on show, the answer and whether work is unsaved; the handler
 * gathers those facts, then does the side effects in one switch. Opening, saving and closing are
 * posted to a later turn of the event loop, after the switch has dealt with the question. The
 * waiting confirmation and the path to open live in the shared editor state.
 */
#include "dialog_answers.hpp"

#include "qm/app/actions.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/project_files.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <utility>

namespace qm::app {

namespace {

bool is_confirmation(std::string_view kind)
{
    return kind == "delete-slide" || kind == "remove-source" || kind == "replace-source";
}

// With the application as context, fn runs from its event loop and is dropped if the application
// goes first; with no application it is dropped at once.
void after(std::chrono::milliseconds delay, std::function<void()> fn)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(delay, app, std::move(fn));
}

} // namespace

// The order of the tests matters. A close request is no answer to the question on show, so it is
// sorted out first: with kind "delete-slide" it gives stay, where the confirmation test below
// would read it as a refusal and give drop_pending.
DialogStep decide_dialog_answer(const DialogFacts& f)
{
    if (f.answer == "close-request") {
        if (f.kind.empty())
            return f.unsaved ? DialogStep::ask_close : DialogStep::close_now;
        if (f.kind == "recover")
            return f.unsaved ? DialogStep::keep_draft_then_ask_close : DialogStep::close_now;
        return DialogStep::stay;  // another question is up: it is answered first
    }
    if (f.kind == "recover")
        return DialogStep::recovery;
    if (f.kind == "changed-on-disk")
        return DialogStep::changed_on_disk;
    // Anything but "save" is a refusal here, "cancel" included. This must come before the general
    // cancel, whose step leaves pending_confirm filled.
    if (is_confirmation(f.kind))
        return f.answer == "save" ? DialogStep::run_pending : DialogStep::drop_pending;
    if (f.answer == "cancel")
        return DialogStep::cancel;
    if (f.kind == "open" || f.kind == "close") {
        const bool open = f.kind == "open";
        if (f.answer == "save")
            return open ? DialogStep::save_then_open : DialogStep::save_then_close;
        if (f.answer == "discard")
            return open ? DialogStep::open_now : DialogStep::close_now;
        return DialogStep::stay;
    }
    // No question shown: a stray answer does nothing. An unknown question is
    // closed, so it can never stay stuck.
    return f.kind.empty() ? DialogStep::stay : DialogStep::clear;
}

void close_window_tick(const exports::WeakMainWindow& window)
{
    // The presenter window goes first, so the program ends with no window left.
    if (const auto& close_presenter = shell::editor_state().close_presenter)
        close_presenter();
    if (QQuickWindow* w = window.window())
        w->hide();
    // Outside the test above, so the loop is told to end even when the window is already gone.
    QCoreApplication::quit();
}

void handle_dialog_action(const std::shared_ptr<ActionContext>& actions, const std::string& answer)
{
    auto* bridge = actions->main_window.bridge();
    if (!bridge)
        return;
    const std::string kind = bridge->dialog_kind().toStdString();
    // Text typed into an open box and not applied is unsaved too: a close
    // asks before it goes.
    const bool unsaved = files::has_unsaved_changes(files::seen_document(actions->main_window));
    // The facts hold views into kind and answer, so both strings must outlive the call.
    const DialogStep step = decide_dialog_answer({kind, answer, unsaved});
    const auto window = actions->main_window;
    const auto close = [window] {
        after(std::chrono::milliseconds(0), [window] { close_window_tick(window); });
    };
    const auto open = [actions] { files::open_document(actions->files); };
    const auto save_then = [actions](std::function<void()> then) {
        after(std::chrono::milliseconds(60),
              [actions, then = std::move(then)] { files::request_save(actions->files, then); });
    };
    auto& state = shell::editor_state();
    switch (step) {
    case DialogStep::stay:
        return;
    case DialogStep::clear:
        bridge->set_dialog_kind(QString());
        return;
    case DialogStep::cancel:
        // An offered draft outlives a question shown over it, so cancelling brings the offer back.
        bridge->set_dialog_kind(state.pending_recovery ? QStringLiteral("recover") : QString());
        state.path_to_open.reset();
        return;
    case DialogStep::run_pending:
    case DialogStep::drop_pending: {
        bridge->set_dialog_kind(QString());
        // Emptied before the action runs, so it runs at most once and may itself put a new
        // confirmation in the cell.
        auto pending = std::exchange(state.pending_confirm, {});
        if (step == DialogStep::run_pending && pending)
            pending();
        return;
    }
    case DialogStep::open_now:
        bridge->set_dialog_kind(QString());
        after(std::chrono::milliseconds(60), open);
        return;
    case DialogStep::save_then_open:
        bridge->set_dialog_kind(QString());
        save_then(open);
        return;
    case DialogStep::close_now:
        // Over an unanswered "recover" the offer stays, so its draft survives the exit.
        if (kind != "recover")
            bridge->set_dialog_kind(QString());
        close();
        return;
    case DialogStep::save_then_close:
        bridge->set_dialog_kind(QString());
        save_then(close);
        return;
    case DialogStep::keep_draft_then_ask_close:
        // A draft that could not be kept is only reported; the close question is asked either way.
        if (auto kept = files::keep_pending_draft(bridge); !kept)
            bridge->set_status_text(QString::fromStdString(i18n::tr("Nháp cũ chưa cất được: {}", kept.error())));
        bridge->set_dialog_kind(QStringLiteral("close"));
        return;
    case DialogStep::ask_close:
        bridge->set_dialog_kind(QStringLiteral("close"));
        return;
    case DialogStep::recovery:
        files::answer_recovery(actions->files, answer);
        return;
    case DialogStep::changed_on_disk:
        files::answer_changed_on_disk(actions->files, answer);
        return;
    }
}

} // namespace qm::app
