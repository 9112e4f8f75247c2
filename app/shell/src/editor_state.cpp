/*
 * Holds the one editor state of the process and the small operations on it. The accessor creates
 * the state on first use and asserts the application's thread, so the functions here that go
 * through it belong on that thread. The status text is queued by one call and taken once by
 * another.
 */
#include "qm/shell/editor_state.hpp"

#include <QCoreApplication>

namespace qm::shell {

EditorState& editor_state()
{
    static EditorState* state = new EditorState();  // lives as long as the process
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    return *state;
}

void remember_main_window(QWindow* window)
{
    editor_state().main_window_cell = {QThread::currentThread(), QPointer<QWindow>(window)};
}

void set_current_document_path(const std::filesystem::path& path)
{
    editor_state().current_document_path = path;
}

void set_pending_project_path(const std::filesystem::path& path) { editor_state().path_to_open = path; }

void queue_pending_status(std::string text) { editor_state().pending_status = std::move(text); }

std::optional<std::string> take_pending_status()
{
    auto& s = editor_state();
    // Moving from an optional leaves it engaged with a moved-from string, so the reset is needed
    // for the next call to find nothing.
    auto out = std::move(s.pending_status);
    s.pending_status.reset();
    return out;
}

std::optional<SourceToRead> source_pdf_to_read()
{
    const auto& st = editor_state();
    if (!st.pdf_path)
        return std::nullopt;
    // The held source counts only while its path matches the current PDF; otherwise the PDF is
    // read directly and source_pdf_changed reports false.
    if (st.source_held && st.source_held->path() == *st.pdf_path)
        return SourceToRead{st.source_held->read_path(), st.source_held};
    return SourceToRead{*st.pdf_path, nullptr};
}

bool source_pdf_changed()
{
    const auto source = source_pdf_to_read();
    return source && source->held && source->held->changed_since_open();
}

// Replacing the timer destroys the old one, which stops it and drops its connections.
void clear_ken_burns_timer() { editor_state().ken_burns_timer_slot = std::make_unique<QTimer>(); }

// Age 7 becomes 8 and the text stays; the next tick reaches 9 and clears it. A replaced text
// restarts at 1. Under hold the age stays at 8, so the first tick after the hold clears.
StatusTick status_autoclear_step(bool text_empty, int age, bool text_replaced, bool hold)
{
    if (text_empty)
        return {age, false};
    int next = (text_replaced ? 0 : age) + 1;
    if (next > 8) {
        if (hold)
            return {8, false};
        return {0, true};
    }
    return {next, false};
}

} // namespace qm::shell
