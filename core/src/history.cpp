#include "qm/core/history.hpp"

#include <algorithm>
#include <utility>

namespace qm::core {
namespace {

void file_step(UndoHistory& history, Snapshot snapshot) {
    history.undo.push_back(std::move(snapshot));
    history.redo.clear();
    ++history.revision;
    if (history.undo.size() > undo_limit) history.undo.erase(history.undo.begin());
}

} // namespace

void push_undo_snapshot(const Project& project, UndoHistory& history) {
    file_step(history, clone_slides(project));
}

void begin_pending_snapshot(const Project& project, UndoHistory& history) {
    history.pending = clone_slides(project);
}

bool commit_pending_snapshot(const Project& project, UndoHistory& history) {
    if (!history.pending) return false;
    Snapshot pending = std::move(*history.pending);
    history.pending.reset();
    if (slides_equal(pending, project.slides)) return false;
    file_step(history, std::move(pending));
    return true;
}

void discard_pending_snapshot(UndoHistory& history) { history.pending.reset(); }

void drop_unchanged_undo_snapshot(const Project& project, UndoHistory& history) {
    if (!history.undo.empty() && slides_equal(history.undo.back(), project.slides)) history.undo.pop_back();
}

void push_current_state_unless_equal(const Project& project, const Snapshot& restoring,
                                     std::vector<Snapshot>& stack) {
    Snapshot current = clone_slides(project);
    for (auto& slide : current) std::erase_if(slide.marks, text_mark_is_empty);
    if (slides_equal(current, restoring)) return;
    stack.push_back(std::move(current));
}

bool history_undo(Project& project, UndoHistory& history, Snapshot* replaced) {
    if (history.undo.empty()) return false;
    Snapshot s = std::move(history.undo.back());
    history.undo.pop_back();
    push_current_state_unless_equal(project, s, history.redo);
    ++history.revision;
    if (replaced)
        *replaced = std::exchange(project.slides, std::move(s));
    else
        project.slides = std::move(s);
    return true;
}

bool history_redo(Project& project, UndoHistory& history, Snapshot* replaced) {
    if (history.redo.empty()) return false;
    Snapshot s = std::move(history.redo.back());
    history.redo.pop_back();
    push_current_state_unless_equal(project, s, history.undo);
    ++history.revision;
    if (replaced)
        *replaced = std::exchange(project.slides, std::move(s));
    else
        project.slides = std::move(s);
    return true;
}

} // namespace qm::core
