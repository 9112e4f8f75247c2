#pragma once
// Ending a running image, video or PDF export early, as the program does when
// it quits in the middle of one: the export returns k_export_stopped_text at
// its next slide or frame (the PDF, written in its module, hears it through
// its options), and its unpublished files go with it, so the user's folder
// keeps no hidden part files and no half-written video or deck.
#include <string_view>

namespace qm::exporter {

inline constexpr std::string_view k_export_stopped_text = "export stopped";

// Asks the running export (and any later one) to stop; cleared again by
// allow_exports (tests, or a program that keeps running).
void request_export_stop();
void allow_exports();
bool export_stop_requested();

} // namespace qm::exporter
