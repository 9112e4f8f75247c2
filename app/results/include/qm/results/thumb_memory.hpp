#pragma once
// Keeps the page rows' thumbnails in memory only near what the window shows
// (the rule is thumb_keep.hpp's). A picture let go leaves its row empty, its
// version as it was; when its page comes near again it is asked for again with
// a direct thumbnail request, which the render thread answers from its memory
// cache or the thumbnail disk cache, and draws only when neither has it. The UI
// thread never reads the disk. UI thread only.
#include "qm/results/state.hpp"

#include <QImage>

#include <cstdint>
#include <vector>

namespace qm::results {

// Pages kept on each side of the strip's cards, in runs of the strip's width.
inline constexpr std::uint32_t thumbnail_lookahead_runs = 1;
// An ask-again without an answer after this long may be sent once more.
inline constexpr std::chrono::seconds thumbnail_ask_again_after{4};
// Asks-again on their way at once: twice the strip's cards, and at least this many.
inline constexpr std::size_t thumbnail_asks_at_least = 16;

// The budget of the program: QM_THUMB_MEMORY_MB, else the default.
std::uint64_t thumbnail_budget_from_config();

// The page strip has cards for pages [first, first + count).
void note_strip_cards(const UiTarget& ui, ResultsState& state, int first, int count);

// The rule applied now: far pictures let go, near ones that were let go asked for again.
void keep_thumbnails(const UiTarget& ui, ResultsState& state);

// A thumbnail of `page` of `bytes` pixel bytes has arrived: whether its row
// keeps it (farther pictures may have been let go for it).
bool admit_thumbnail(const UiTarget& ui, ResultsState& state, std::uint32_t page, std::uint64_t bytes);

// The canvas's slides (page_rows_a and _b, and while presenting the next
// slide) have just been set: their rows that wait for a render and lost their
// placeholder while off screen take the strip's picture again, or it is asked
// for again when that went too.
void fill_shown_placeholders(const UiTarget& ui, ResultsState& state);

// Whether a picture of `page` answers an ask-again (the ask is then forgotten).
bool answers_ask_again(ResultsState& state, std::uint32_t page);

// Pages shown outside the strip: the pages placed on the slides on the canvas
// (the current one, the one left, and the next while presenting), the
// preview's and the hover card's page, the pages of the empty slide's fan.
std::vector<std::uint32_t> pinned_thumbnail_pages(const UiTarget& ui, const ResultsState& state);

// Drops `image` on a thread of its own: the last reference to a picture may
// hand much memory back to the system at once, which can hold the thread
// that frees it for many milliseconds.
void release_off_ui(QImage image);

// A new document: nothing held, nothing asked (the strip's runs stay: it reports only changes).
void reset_thumb_memory(ResultsState& state);

} // namespace qm::results
