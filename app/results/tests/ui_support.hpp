/*
 * Sets up results tests that share one offscreen window. A test makes a Lines, passes it to
 * recording_state to get a state that logs into it, and hands that state to context_for, which
 * ties it to the window and the calling thread. Since the window's bridge and the editor state
 * outlive a single case, reset_bridge has to run before a case that relies on their starting
 * values.
 */
#pragma once
// The shared offscreen application and main window, and a results state
// whose lines are recorded.
#include "qm/results/apply.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::results::test {

using ui_testing::app;
using ui_testing::pump_until;
using ui_testing::test_tmp;
using ui_testing::window;

// Lines written by the state, safe to read while service threads run.
struct Lines {
    // Guards `lines` against the log callback, which may run on another thread. It is not
    // recursive: calling has() or count() with it held would deadlock.
    std::mutex mutex;
    std::vector<std::string> lines;
    bool has(std::string_view part)
    {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::size_t count(std::string_view part)
    {
        std::lock_guard lock(mutex);
        // Counts matching lines, not occurrences: a line holding `part` twice adds one.
        std::size_t n = 0;
        for (const auto& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
};

inline std::shared_ptr<ResultsState> recording_state(const std::shared_ptr<Lines>& lines)
{
    auto state = std::make_shared<ResultsState>();
    // The callback holds its own share of `lines`, so a late log call still has somewhere to write
    // after the test lets go of its pointer.
    state->log = [lines](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
    };
    // Drops the function it is given, so work the batch defers through this timer does not run; a
    // test that needs it must install its own.
    state->batch.single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
    return state;
}

inline CallbackContext context_for(const std::shared_ptr<ResultsState>& state)
{
    return CallbackContext{QThread::currentThread(), QPointer<QQuickWindow>(&window().window()), state};
}

// A fresh bridge state for a case: the values apply_render_event writes.
inline void reset_bridge()
{
    auto& b = window().bridge();
    b.set_file_status(QStringLiteral("no file"));
    b.set_page_count(0);
    b.set_page_size_label(QString());
    b.set_status_text(QString());
    b.page_aspects()->clear();
    b.pdf_page_rows()->clear();
    b.source_rows()->clear();
    b.page_use_counts()->clear();
    b.set_preview_image(QImage());
    b.set_preview_region_image(QImage());
    b.set_page_preview_open(false);
    b.set_preview_page(0);
    // editor_state() belongs to the UI thread, so this helper must be called there.
    auto& editor = shell::editor_state();
    editor.requested_open_path.reset();
    editor.pending_document_title.reset();
    editor.document_title.clear();
}

} // namespace qm::results::test
