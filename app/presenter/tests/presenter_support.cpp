/*
 * Fixture code that puts the presenter on the editor case with its clock, log and render threads
 * under the test's control. Setup fills the hooks and installs the presenter, and teardown drains
 * the jobs and deletes it before the editor goes. Log lines collect in a vector behind a mutex,
 * because render jobs run on threads of their own. The waiting helpers turn the event loop, so
 * they belong on the GUI thread.
 */
#include "presenter_support.hpp"

#include "qm/export/compositor.hpp"
#include "qm/export/text_fonts.hpp"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstring>
#include <thread>

namespace qm::presenter::test {

void PresenterCase::SetUp()
{
    EditorCase::SetUp();
    window().window().setGeometry(100, 100, 1456, 859);

    hooks.now = [c = clock] { return c->now(); };
    hooks.local_time = [this] { return time_of_day; };
    hooks.log = [this](const std::string& line) {
        std::lock_guard lock(lines_mutex_);
        lines_.push_back(line);
    };
    // hold_jobs is read at every call, so a case can switch between holding and running without
    // installing again.
    hooks.run_render = [this](std::function<void()> body) {
        if (hold_jobs)
            held.push_back(std::move(body));
        else
            std::thread(std::move(body)).detach();
    };
    hooks.start_timer = false;
    // The cases of the jobs' order count one job per refresh: nothing shown again.
    hooks.reuse_frames = false;
    install();
}

void PresenterCase::install()
{
    presenter = install_presenter_hooks(window(), hooks);
}

void PresenterCase::TearDown()
{
    // Held bodies run first, so no job is left unstarted when jobs_settle waits.
    run_held_jobs();
    if (presenter) {
        jobs_settle();
        delete presenter;
        presenter = nullptr;
    }
    // These callbacks lead to the presenter just deleted, so they are cleared before the base case
    // tears down.
    state().open_presenter = nullptr;
    state().close_presenter = nullptr;
    EditorCase::TearDown();
}

std::vector<std::string> PresenterCase::lines() const
{
    // Returns a copy, so callers walk it without holding the lock.
    std::lock_guard lock(lines_mutex_);
    return lines_;
}

std::size_t PresenterCase::count_lines(const std::string& prefix) const
{
    std::size_t n = 0;
    for (const auto& l : lines())
        if (l.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

bool PresenterCase::wait_line(const std::string& prefix, std::size_t n)
{
    return pump_until([&] { return count_lines(prefix) >= n; });
}

bool PresenterCase::jobs_settle()
{
    const bool ended = presenter->wait_for_render_jobs(std::chrono::seconds(60));
    // What the last job posted runs on the next turns of the loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return ended;
}

void PresenterCase::run_held_jobs()
{
    // Emptied before the jobs run, so one that starts another job adds to a fresh list and not to
    // the one being walked.
    auto jobs = std::move(held);
    held.clear();
    for (auto& job : jobs)
        job();
}

QImage PresenterCase::composed(std::size_t slide) const
{
    auto fonts = exporter::load_export_fonts();
    if (!fonts)
        return {};
    auto list = exporter::compose_slides(state().pdf_path->string(), core::clone_slides(state().project), {slide},
                                         960, 540, *fonts);
    if (!list || list->empty())
        return {};
    const auto& b = list->front();
    QImage image(static_cast<int>(b.width), static_cast<int>(b.height), QImage::Format_RGBA8888);
    // Copied row by row, so the two row strides need not agree.
    for (std::uint32_t y = 0; y < b.height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), b.at(0, y), static_cast<std::size_t>(b.width) * 4);
    return image;
}

// Brings both sides of a comparison to one pixel format, so a difference in format alone does not
// count. A null image gives no bytes.
QByteArray rgba_bytes(const QImage& image)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}

} // namespace qm::presenter::test
