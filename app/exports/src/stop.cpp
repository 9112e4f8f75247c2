#include "qm/exports/stop.hpp"

#include "qm/export/stop.hpp"
#include "qm/exports/jobs.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/shell/status.hpp"
#include "qm/ui/app_bridge.hpp"

namespace qm::exports {

bool stop_offered(ExportUiState state) { return state.running && !state.stopping && !state.publishing; }

bool stop_reaches_job(ExportUiState state, bool busy_flag) { return stop_offered(state) && busy_flag; }

void show_export_state(ui::AppBridge& bridge, ExportUiState state)
{
    bridge.set_export_running(state.running);
    bridge.set_export_stopping(state.stopping);
    bridge.set_export_stop_offered(stop_offered(state));
}

ExportUiState export_state_of(const ui::AppBridge& bridge)
{
    // The bridge holds no flag of its own for the publish: a running job
    // neither stopping nor offering a stop is publishing.
    const bool running = bridge.export_running(), stopping = bridge.export_stopping();
    return {running, stopping, running && !stopping && !bridge.export_stop_offered()};
}

ExportEnd export_end_of(const std::string* error)
{
    if (!error)
        return ExportEnd::finished;
    return *error == exporter::k_export_stopped_text ? ExportEnd::stopped : ExportEnd::failed;
}

std::string stopping_text() { return i18n::tr("Đang dừng xuất…"); }

std::string stopped_text() { return i18n::tr("Đã dừng xuất — không ghi tệp nào"); }

void stop_export_from_window(ui::AppBridge& bridge)
{
    const ExportUiState state = export_state_of(bridge);
    if (!stop_reaches_job(state, export_busy_flag().load() != 0))
        return;
    if (!exporter::request_current_export_stop()) {
        // Too late: the file is being published, and the result will say so.
        show_export_publishing(bridge);
        return;
    }
    show_export_state(bridge, {true, true});
    shell::set_status_and_log(bridge, stopping_text());
}

void show_export_publishing(ui::AppBridge& bridge)
{
    const ExportUiState state = export_state_of(bridge);
    if (state.running && !state.stopping)
        show_export_state(bridge, {true, false, true});
}

} // namespace qm::exports
