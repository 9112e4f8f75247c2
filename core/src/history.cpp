/*
 * Keeps undo and redo as stacks of slide snapshots, newest at the back. An edit is recorded either
 * at once, or by taking a pending snapshot before it and committing that afterwards, which files
 * it only if the slides changed. Both ways end in file_step, which empties the redo stack and
 * trims the oldest undo entries. Undo and redo are the same step with the two stacks swapped.
 */
#include "qm/core/history.hpp"

#include <algorithm>
#include <utility>

namespace qm::core {
namespace {

void file_step(UndoHistory& history, Snapshot snapshot) {
    // The size must be taken before the snapshot is moved away. The newest snapshot alone decides
    // how many are kept.
    const size_t kept = undo_steps_kept(snapshot_bytes(snapshot), history.memory_budget);
    history.undo.push_back(std::move(snapshot));
    history.redo.clear();
    ++history.revision;
    if (history.undo.size() > kept)
        history.undo.erase(history.undo.begin(), history.undo.begin() + static_cast<std::ptrdiff_t>(history.undo.size() - kept));
}

} // namespace

size_t snapshot_bytes(const Snapshot& slides) {
    // An estimate that counts reserved capacity rather than elements in use, since that is what
    // the vectors hold in memory.
    size_t n = sizeof(Slide) * slides.capacity();
    for (const Slide& s : slides) {
        n += sizeof(PlacedPage) * s.items.capacity() + sizeof(Mark) * s.marks.capacity();
        for (const Mark& m : s.marks)
            if (m.text.capacity() > 15) n += m.text.capacity() + 1;  // past the string's own room
    }
    return n;
}

size_t undo_steps_kept(size_t bytes, size_t budget) {
    // The lower bound of 1 avoids a division by zero. A snapshot larger than the budget gives fit
    // = 0, which the clamp raises to undo_steps_floor.
    const size_t fit = budget / std::max<size_t>(bytes, 1);
    return std::clamp(fit, undo_steps_floor, undo_limit);
}

void push_undo_snapshot(const Project& project, UndoHistory& history) {
    file_step(history, clone_slides(project));
}

void begin_pending_snapshot(const Project& project, UndoHistory& history) {
    history.pending = clone_slides(project);
}

bool commit_pending_snapshot(const Project& project, UndoHistory& history) {
    if (!history.pending) return false;
    Snapshot pending = std::move(*history.pending);
    // Moving from the contents leaves the optional engaged, so it is reset here, before either
    // return.
    history.pending.reset();
    if (slides_equal(pending, project.slides)) return false;
    file_step(history, std::move(pending));
    return true;
}

void discard_pending_snapshot(UndoHistory& history) { history.pending.reset(); }

void drop_unchanged_undo_snapshot(const Project& project, UndoHistory& history) {
    if (!history.undo.empty() && slides_equal(history.undo.back(), project.slides)) history.undo.pop_back();
}

std::vector<std::size_t> differing_slides(const Snapshot& before, const Snapshot& after) {
    std::vector<std::size_t> out;
    const std::size_t common = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < common; ++i)
        if (!slide_equal(before[i], after[i])) out.push_back(i);
    // Slides present on one side only count as changed: with 3 slides before and 5 after, 3 and 4
    // are added.
    for (std::size_t i = common; i < std::max(before.size(), after.size()); ++i) out.push_back(i);
    return out;
}

void push_current_state_unless_equal(Snapshot current, const Snapshot& restoring, std::vector<Snapshot>& stack) {
    // Empty text marks are removed first, so a state that differs from the restored one only by
    // them is not stacked as a step of its own.
    for (auto& slide : current) std::erase_if(slide.marks, text_mark_is_empty);
    if (slides_equal(current, restoring)) return;
    stack.push_back(std::move(current));
}

namespace {

// One history step: `from`'s newest snapshot replaces the slides, which move to `to`.
bool step(Project& project, UndoHistory& history, std::vector<Snapshot>& from, std::vector<Snapshot>& to,
          std::vector<std::size_t>* changed) {
    if (from.empty()) return false;
    Snapshot restoring = std::move(from.back());
    from.pop_back();
    Snapshot current = std::exchange(project.slides, std::move(restoring));
    // The comparison has to come before current is moved into the helper, which also strips marks
    // from it.
    if (changed) *changed = differing_slides(current, project.slides);
    push_current_state_unless_equal(std::move(current), project.slides, to);
    ++history.revision;
    return true;
}

} // namespace

bool history_undo(Project& project, UndoHistory& history, std::vector<std::size_t>* changed) {
    return step(project, history, history.undo, history.redo, changed);
}

bool history_redo(Project& project, UndoHistory& history, std::vector<std::size_t>* changed) {
    return step(project, history, history.redo, history.undo, changed);
}

} // namespace qm::core
