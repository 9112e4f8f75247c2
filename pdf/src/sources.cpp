/*
 * Keeps the process-wide list of source files behind a mutex and works out page ranges and display
 * names. sources_get hands out a copy and sources_set swaps in a whole new list, so a reader works
 * on a snapshot that later changes do not touch; the other public functions take their input as
 * arguments and share no state.
 */
#include "qm/pdf/sources.hpp"

#include "qm/core/file_names.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

namespace qm::pdf {

namespace {

struct SourceCell {
    std::mutex mutex;
    PdfSourceList list;
};

SourceCell& cell()
{
    static SourceCell* c = new SourceCell();  // outlives every thread that reads it
    return *c;
}

bool all_ascii_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

PdfSourceList sources_get()
{
    auto& c = cell();
    std::lock_guard lock(c.mutex);
    return c.list;
}

void sources_set(PdfSourceList list)
{
    auto& c = cell();
    PdfSourceList old;
    {
        std::lock_guard lock(c.mutex);
        old = std::exchange(c.list, std::move(list));
    }
    // the old list is freed here, outside the lock
}

// The run starts at the sum of the counts before index: counts {3, 2, 4} and index 2 give a start
// of 5 and a length of 4.
std::optional<PageRun> source_page_run(const std::vector<PdfSource>& sources, std::size_t index)
{
    if (index >= sources.size())
        return std::nullopt;
    std::uint64_t first = 0;
    for (std::size_t k = 0; k < index; ++k)
        first += sources[k].page_count;
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    // Both ends are capped at the 32-bit maximum, so a run past it shrinks, down to zero pages,
    // and does not wrap.
    const std::uint64_t end = std::min(first + sources[index].page_count, max);
    first = std::min(first, max);
    return PageRun{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)};
}

bool sources_cover_pages(const std::vector<PdfSource>& sources, std::uint64_t page_count)
{
    std::uint64_t sum = 0;
    for (const auto& s : sources)
        sum += s.page_count;  // 32-bit counts: no list this long wraps 64 bits
    return sum == page_count;
}

// Drops a dash and digits just before the extension: "report-123.pdf" becomes "report.pdf", while
// "report-v2.pdf" and "report-.pdf" stay whole.
std::string source_display_name(const std::filesystem::path& path)
{
    const auto file = path.filename();
    const std::string name = core::utf8_lossy(file.empty() ? path.native() : file.native());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    const auto dash = name.rfind('-', dot - 1);
    if (dash == std::string::npos || dash + 1 == dot)
        return name;
    if (!all_ascii_digits(std::string_view(name).substr(dash + 1, dot - dash - 1)))
        return name;
    return name.substr(0, dash) + name.substr(dot);
}

std::string short_display_path(const std::filesystem::path& path)
{
    const std::string name = core::utf8_lossy(path.filename().native());
    const auto parent = path.parent_path().filename();
    // A file directly under the root has no parent name, so it is shown alone.
    if (parent.empty())
        return name;
    return "\u2026/" + core::utf8_lossy(parent.native()) + "/" + name;
}

} // namespace qm::pdf
