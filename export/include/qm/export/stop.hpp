#pragma once
// Ending a running image, video or PDF export early: the export returns
// k_export_stopped_text at its next slide or frame (the PDF, written in its
// module, hears it through its options), and its unpublished files go with
// it, so the user's folder keeps no hidden part files and no half-written
// video or deck. Two callers ask: the program when it quits in the middle of
// an export (that one and any later one), and the user from the window (the
// export running now only).
//
// An export's last point of stopping comes right before it renames its output
// onto the user's file (claim_publish): a stop standing then still ends it;
// once past it, the rename goes ahead and a window stop is refused, so the
// window never says "stopping" about an export that is about to succeed.
#include <string_view>

namespace qm::exporter {

inline constexpr std::string_view k_export_stopped_text = "export stopped";

// Asks the running export (and any later one) to stop; cleared again by
// allow_exports (tests, or a program that keeps running).
void request_export_stop();
void allow_exports();

// Asks the export running now to stop. Exports run one at a time; the start
// of the next one clears the request (clear_current_export_stop), so it never
// reaches an export started after it. False when the request comes too late:
// the export has passed its last point of stopping and is publishing.
bool request_current_export_stop();
void clear_current_export_stop();

// Either request stands.
bool export_stop_requested();

// The running export's last point of stopping, right before it publishes:
// false when a stop stands (the export ends stopped); true otherwise, and from
// then on request_current_export_stop refuses until clear_current_export_stop.
bool claim_publish();

} // namespace qm::exporter
