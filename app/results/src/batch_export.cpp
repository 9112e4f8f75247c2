#include "qm/results/apply.hpp"

#include <array>
#include <fmt/format.h>
#include <string_view>

namespace qm::results {

namespace {

// The export switches an entry's value is kept under.
std::optional<std::string_view> export_variable(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> table{{
        {"pdf", "QM_TEST_EXPORT_PDF"},
        {"img", "QM_TEST_EXPORT_IMG"},
        {"png", "QM_TEST_EXPORT_IMG"},
        {"usb", "QM_TEST_EXPORT_USB"},
        {"mp4", "QM_TEST_EXPORT_MP4"},
    }};
    for (const auto& [k, var] : table)
        if (k == key)
            return var;
    return std::nullopt;
}

std::string_view trim(std::string_view s)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace

void schedule_batch_export(const ResultsState& state)
{
    const auto& batch = state.batch;
    if (!batch.entries)
        return;
    const platform::Config& config = batch.config ? *batch.config : platform::config();
    const auto entries = batch.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view entry = entries[i];
        const auto eq = entry.find('=');
        const std::string key(trim(entry.substr(0, eq)));
        const auto variable = export_variable(key);
        if (!variable) {
            state.write(fmt::format("[autoexport] bỏ mục lạ: {}", eq == std::string_view::npos ? entry : key));
            continue;
        }
        if (eq != std::string_view::npos) {
            const std::string value(trim(entry.substr(eq + 1)));
            // A value the environment of a child could not carry is not kept.
            if (!value.empty() && value.find('\0') == std::string::npos)
                config.set_override(*variable, value);
        }
        if (batch.single_shot && batch.run_entry) {
            const auto delay = std::chrono::milliseconds(10'000 + 25'000 * static_cast<std::int64_t>(i));
            batch.single_shot(delay, [run = batch.run_entry, key] { run(key); });
        }
    }
}

} // namespace qm::results
