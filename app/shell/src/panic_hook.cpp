/*
 * Gets the last message of a dying process into the launch log and onto the real standard error.
 * install_panic_hook puts on_terminate and on_qt_message in front of the handlers already set, and
 * each passes control on to its predecessor where there is one. fatal is the direct way out and
 * runs through neither. On the way down all three log first and call finish_stderr_forwarding
 * late, which waits at most 1000 ms for the forwarder to drain.
 */
#include "qm/shell/panic_hook.hpp"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <string>

#include "qm/shell/launch_log.hpp"
#include "qm/shell/stderr_forward.hpp"

namespace qm::shell {
namespace {

std::terminate_handler g_previous_terminate = nullptr;
QtMessageHandler g_previous_qt = nullptr;

void on_terminate()
{
    std::string what = "terminate called without an active exception";
    if (auto ex = std::current_exception()) {
        try {
            // An exception_ptr does not show its type, so the exception is thrown again and sorted
            // by the catch clauses.
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            what = fmt::format("uncaught exception: {}", e.what());
        } catch (...) {
            what = "uncaught exception of unknown type";
        }
    }
    launch_log(fmt::format("PANIC {}", what));
    // The process ends next: hand standard error back so the runtime's own
    // message is not left behind in the forwarding pipe.
    finish_stderr_forwarding(1000);
    if (g_previous_terminate)
        g_previous_terminate();
    // Reached if there was no earlier handler or it came back; a terminate handler must not
    // return.
    std::abort();
}

void on_qt_message(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtFatalMsg) {
        std::string where = ctx.file ? fmt::format("{}:{}: ", ctx.file, ctx.line) : std::string();
        launch_log(fmt::format("PANIC at {}{}", where, msg.toStdString()));
    }
    if (g_previous_qt) {
        g_previous_qt(type, ctx, msg);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, msg)));
    }
    // Comes after the message is written, so that the forwarder can still drain it from the pipe.
    // Qt ends the process once the handler of a fatal message returns.
    if (type == QtFatalMsg)
        finish_stderr_forwarding(1000);
}

} // namespace

void install_panic_hook()
{
    static bool installed = false;
    // A second install would save on_terminate as its own predecessor, and it would then call
    // itself without end.
    if (installed)
        return;
    installed = true;
    g_previous_terminate = std::set_terminate(on_terminate);
    g_previous_qt = qInstallMessageHandler(on_qt_message);
}

void fatal(std::string_view message)
{
    launch_log(fmt::format("PANIC {}", message));
    // A string_view need not end in a null byte, so the length goes in as the precision.
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    finish_stderr_forwarding(1000);
    std::abort();
}

} // namespace qm::shell
