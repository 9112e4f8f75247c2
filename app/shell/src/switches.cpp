/*
 * Fills one ShellSwitches from a Config in a single pass and keeps nothing between calls. Plain
 * flags ask only whether the name is set, whatever its value, while the texts for opening, saving,
 * exporting and panicking pass through non_empty, so an empty value counts as unset. The two
 * millisecond values are parsed and range-checked before they replace a default.
 */
#include "qm/shell/switches.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/parse.hpp"

namespace qm::shell {
namespace {
std::optional<std::string> non_empty(const qm::platform::Config& cfg, std::string_view name)
{
    auto v = cfg.get(name);
    if (v && v->empty())
        return std::nullopt;
    return v;
}
} // namespace

ShellSwitches read_shell_switches(const qm::platform::Config& cfg)
{
    ShellSwitches s;
    s.stderr_direct = cfg.is_set("QM_STDERR_DIRECT");
    s.mem_log = cfg.is_set("QM_MEM_LOG");
    s.slow_render = cfg.is_set("QM_SLOW_RENDER");
    s.settings = cfg.get("QM_SETTINGS");
    s.fix_command_dir = cfg.get("QM_FIX_COMMAND_DIR");
    s.input_fix_test = cfg.get("QM_INPUT_FIX_TEST") == std::optional<std::string>("1");  // exactly "1"
    s.test_open = non_empty(cfg, "QM_TEST_OPEN");
    s.test_open_pdf = non_empty(cfg, "QM_TEST_OPEN_PDF");
    s.test_save = non_empty(cfg, "QM_TEST_SAVE");
    s.test_export_pdf = non_empty(cfg, "QM_TEST_EXPORT_PDF");
    s.test_export_img = non_empty(cfg, "QM_TEST_EXPORT_IMG");
    s.test_export_usb = non_empty(cfg, "QM_TEST_EXPORT_USB");
    s.test_export_mp4 = non_empty(cfg, "QM_TEST_EXPORT_MP4");
    s.test_presenter = cfg.is_set("QM_TEST_PRESENTER");
    s.pres_diag = cfg.is_set("QM_PRES_DIAG");
    if (auto v = cfg.get("QM_TEST_QUIT_MS")) {
        // Text that does not parse, or a negative number, leaves the default in place. Zero is
        // accepted here, whereas QM_TEST_DRAFT_MS below must be at least 1.
        if (auto n = qm::platform::parse_int(*v); n && *n >= 0)
            s.test_quit_ms = *n;
    }
    s.test_panic = non_empty(cfg, "QM_TEST_PANIC");
    s.test_ui_cpu_time = cfg.is_set("QM_TEST_UI_CPU_TIME");
    if (auto v = cfg.get("QM_TEST_DRAFT_MS")) {
        if (auto n = qm::platform::parse_int(*v); n && *n >= 1)
            s.test_draft_ms = *n;
    }
    return s;
}

} // namespace qm::shell
