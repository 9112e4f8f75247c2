#pragma once
// Pieces the add, remove and replace flows share.
#include "qm/exports/jobs.hpp"
#include "qm/results/state.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::sources::detail {

// One whole line on standard error.
inline void err_line(std::string_view text)
{
    std::string out(text);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// The window's handler target while the window lives and this is its thread.
std::optional<results::UiTarget> live_target(const exports::WeakMainWindow& window);

// A history begun again after the pages moved under every step (a source
// removed or replaced): no step, no held gesture and no save or draft counts
// for it; the document counts as changed.
void start_history_over(const results::UiTarget& ui);

// The temporary folder the working PDFs go to.
std::filesystem::path temp_folder();

// A test switch's value when it is non-empty, valid UTF-8.
std::optional<std::filesystem::path> test_path(std::string_view variable);

} // namespace qm::sources::detail
