#pragma once
// The PDF files that make up the working PDF, in the order their pages follow
// one another in it. One process-wide list, read and replaced only as a whole;
// absent means nothing is known about the working PDF's sources.
//
// The record is the project file's own (`text` is the display name, never a
// full path; `page_count` the pages that file contributed), so the list goes
// into and comes out of project.json unchanged.
#include "qm/core/project_json.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::pdf {

using PdfSource = core::PdfSource;
using PdfSourceList = std::optional<std::vector<PdfSource>>;

// A copy of the list. Safe from any thread.
PdfSourceList sources_get();
// Replaces the whole list (the UI thread is its only writer).
void sources_set(PdfSourceList list);

// Pages [first, first + count) of the working PDF that source `index` covers;
// nothing when the index is outside the list. Offsets that would pass 2^32
// saturate, so a corrupt list never wraps round onto real pages.
struct PageRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    friend bool operator==(const PageRun&, const PageRun&) = default;
};
std::optional<PageRun> source_page_run(const std::vector<PdfSource>& sources, std::size_t index);

// Whether the sources' pages add up to the working PDF's page count; a list
// that does not would put a removal's cut on the wrong pages.
bool sources_cover_pages(const std::vector<PdfSource>& sources, std::uint64_t page_count);

// The file name with a trailing "-<digits>" copy suffix removed before the
// extension ("report-12.pdf" → "report.pdf"); the whole path's text when it has
// no file name. Bytes that are not UTF-8 become U+FFFD.
std::string source_display_name(const std::filesystem::path& path);

// "…/<parent folder name>/<file name>", or the file name alone when the parent
// has no name.
std::string short_display_path(const std::filesystem::path& path);

} // namespace qm::pdf
