/*
 * Supplies what the source flows stand on: the window lookup, the history restart, the temporary
 * folder, the replaceable file dialog and thread starter, and the wiring to the window.
 * install_source_handlers connects the add and remove signals and sets add_source_action, through
 * which a replacement adds its file. The handlers hold a weak window, which live_target turns into
 * a usable target at the time of the call.
 */
#include "qm/sources/sources.hpp"

#include "common.hpp"

#include "qm/editor/editor.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/folders.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_window.hpp"

#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <system_error>
#include <thread>

namespace qm::sources {
namespace detail {

std::optional<results::UiTarget> live_target(const exports::WeakMainWindow& window)
{
    QQuickWindow* w = window.window();
    if (!w)
        return std::nullopt;
    return results::ui_target(QPointer<QQuickWindow>(w));
}

void start_history_over(const results::UiTarget& ui)
{
    auto& state = shell::editor_state();
    // The whole history is replaced first, since the assignment would overwrite a revision set
    // before it.
    state.history = core::UndoHistory{};
    state.history.revision = 1;
    // No draft on disk holds this history yet, whatever count the last one had.
    state.draft_revision.reset();
    state.draft_typed.reset();
    if (const auto& editor = editor::editor())
        editor::forget_gestures(ui, *editor);
    state.saved_slides.reset();
    state.saved_revision.reset();
    state.force_dirty = true;
}

std::filesystem::path temp_folder()
{
    if (auto tmp = platform::temp_root())
        return *tmp;
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, which leaves "/tmp" as the last
    // resort.
    auto fallback = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : fallback;
}

std::optional<std::filesystem::path> test_path(std::string_view variable)
{
    auto value = platform::config().get(variable);
    // Invalid bytes decode to replacement characters, so the text encoded again differs from the
    // input and the value is refused.
    if (!value || value->empty() || QString::fromUtf8(*value).toUtf8().toStdString() != *value)
        return std::nullopt;
    return std::filesystem::path(*value);
}

} // namespace detail

// Hands out a mutable reference to one shared object, so a test can swap either function and must
// put it back.
SourceSeams& source_seams()
{
    static SourceSeams seams{
        [](const files::OpenFileDialog& d) { return files::qt_file_dialogs().open(d); },
        [](const char* name, std::function<void()> body) {
            try {
                // Detached, so nobody joins it: the body has to own what it uses. The name is
                // captured as a bare pointer and must stay valid until the thread has read it.
                std::thread([name, body = std::move(body)] {
                    if (name)
                        platform::set_thread_name(name);
                    body();
                }).detach();
                return true;
            } catch (const std::system_error&) {
                // A thread that cannot be created becomes false, which callers report as a failed
                // job.
                return false;
            }
        },
    };
    return seams;
}

void install_source_handlers(const ui::AppWindow& window)
{
    const auto weak = exports::WeakMainWindow::of(window);
    window.on_add_pdf([weak] { handle_add_pdf(weak); });
    window.on_remove_pdf_source(
        [weak](const QString& action, int index) { handle_remove_source(weak, action.toStdString(), index); });
    // The file opens and the PDF replacement add their file through this.
    shell::editor_state().add_source_action = [weak](std::vector<std::filesystem::path> paths) {
        // One file is added per call: paths after the first are ignored, and an empty list does
        // nothing.
        if (!paths.empty())
            add_pdf_source(weak, paths.front());
    };
}

} // namespace qm::sources
