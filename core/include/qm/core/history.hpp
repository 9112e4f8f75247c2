#pragma once
// Undo and redo by whole copies of the slide list. A gesture holds its starting
// state aside as the pending snapshot and files it only when something changed.
#include "qm/core/model.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::core {

using Snapshot = std::vector<Slide>;

inline constexpr size_t undo_limit = 100;
// The undo steps kept also fit in this much memory, however large the slides:
// a project of many full slides keeps fewer steps (never fewer than the floor),
// where a hundred whole copies would take gigabytes.
inline constexpr size_t undo_memory_budget = size_t{512} << 20;
inline constexpr size_t undo_steps_floor = 8;

struct UndoHistory {
    std::vector<Snapshot> undo;  // oldest first
    std::vector<Snapshot> redo;  // most recently undone last
    std::optional<Snapshot> pending;
    uint64_t revision = 0;
    size_t memory_budget = undo_memory_budget;
};

// The memory a copy of the slides holds of its own (the points of its marks
// are shared with the slides it was copied from until either changes them).
size_t snapshot_bytes(const Snapshot& slides);
// How many undo steps a history keeps when each copy holds `bytes`.
size_t undo_steps_kept(size_t bytes, size_t budget);

// Files a copy of the current slides as an undo step before a one-shot edit.
void push_undo_snapshot(const Project& project, UndoHistory& history);
// Gesture start: the slides as they are now become the pending snapshot (replacing any).
void begin_pending_snapshot(const Project& project, UndoHistory& history);
// Gesture end: files the pending snapshot when the slides changed since; true when filed.
bool commit_pending_snapshot(const Project& project, UndoHistory& history);
// Gesture cancelled: forgets the pending snapshot.
void discard_pending_snapshot(UndoHistory& history);
// Removes the newest undo step when it equals the current slides.
void drop_unchanged_undo_snapshot(const Project& project, UndoHistory& history);
// The positions whose slide differs between `before` and `after`, in order;
// every position past the shorter list counts as differing.
std::vector<std::size_t> differing_slides(const Snapshot& before, const Snapshot& after);
// Files the slides a step takes out, without empty text marks, onto `stack`
// unless they equal `restoring` (they are moved, not copied).
void push_current_state_unless_equal(Snapshot current, const Snapshot& restoring, std::vector<Snapshot>& stack);
// Steps back or forward; the slides taken out go to the other stack as above.
// With `changed`, the positions of the slides the step changed are written there.
bool history_undo(Project& project, UndoHistory& history, std::vector<std::size_t>* changed = nullptr);
bool history_redo(Project& project, UndoHistory& history, std::vector<std::size_t>* changed = nullptr);

} // namespace qm::core
