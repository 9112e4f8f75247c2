/*
 * Turns a list of export entries, each a key with an optional "=value", into config overrides and
 * delayed actions. A table maps the key to the switch that keeps the value and to the action,
 * which the batch callbacks of ResultsState run later.
 */
#include "qm/results/apply.hpp"

#include "qm/platform/parse.hpp"

#include <array>
#include <fmt/format.h>
#include <string_view>

namespace qm::results {

namespace {

// An entry kind: the export switch its value is kept under and the action it runs.
struct EntryKind {
    std::string_view key;
    std::string_view variable;
    std::string_view action;
};

std::optional<EntryKind> entry_kind(std::string_view key)
{
    static constexpr std::array<EntryKind, 5> table{{
        {"pdf", "QM_TEST_EXPORT_PDF", "pdf"},
        {"img", "QM_TEST_EXPORT_IMG", "img"},
        {"png", "QM_TEST_EXPORT_IMG", "img"},
        {"usb", "QM_TEST_EXPORT_USB", "usb"},
        {"mp4", "QM_TEST_EXPORT_MP4", "mp4"},
    }};
    for (const auto& kind : table)
        if (kind.key == key)
            return kind;
    return std::nullopt;
}

} // namespace

void schedule_batch_export(const ResultsState& state)
{
    const auto& batch = state.batch;
    if (!batch.entries)
        return;
    const platform::Config& config = batch.config ? *batch.config : platform::config();
    // The string views in the loop point into this list, so it has to stay alive until the loop
    // ends.
    const auto entries = batch.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view entry = entries[i];
        const auto eq = entry.find('=');
        // Without "=" substr takes the whole entry, so "pdf" alone runs its action and sets
        // nothing.
        const std::string key(platform::trim_ascii_space(entry.substr(0, eq)));
        const auto kind = entry_kind(key);
        if (!kind) {
            state.write(fmt::format("[autoexport] bỏ mục lạ: {}", eq == std::string_view::npos ? entry : key));
            continue;
        }
        if (eq != std::string_view::npos) {
            const std::string value(platform::trim_ascii_space(entry.substr(eq + 1)));
            // A value the environment of a child could not carry is not kept.
            if (!value.empty() && value.find('\0') == std::string::npos)
                config.set_override(kind->variable, value);
        }
        if (batch.single_shot && batch.run_entry) {
            // Entry 0 runs after 10 s, entry 1 after 35 s, entry 2 after 60 s. A skipped unknown
            // entry still uses up its place.
            const auto delay = std::chrono::milliseconds(10'000 + 25'000 * static_cast<std::int64_t>(i));
            batch.single_shot(delay, [run = batch.run_entry, action = std::string(kind->action)] { run(action); });
        }
    }
}

} // namespace qm::results
