/*
 * Times frames of a Qt Quick window and turns the timings into pass-or-miss lines. A change runs
 * inside a local event loop that ends at the next frame swap, and the caller collects the times in
 * two series, changes and idle repaints. The report compares the two by percentile. The back end
 * has to be picked before the application object exists, and the window shown before frames are
 * timed.
 */
#include "qm/bench/ui_frames.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm::bench {

bool take_software_flag(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--software") == 0) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }
    return false;
}

std::optional<ui::AppWindow> make_window()
{
    auto created = ui::AppWindow::create();
    if (!created) {
        std::fprintf(stderr, "create AppWindow: %s\n", created.error().c_str());
        return std::nullopt;
    }
    return *created;
}

bool show_settled(ui::AppWindow& win, int w, int h)
{
    QQuickWindow& window = win.window();
    window.resize(w, h);
    if (!win.show())
        return false;
    // The empty change still yields a frame, since frame_after requests one itself; at worst the
    // five waits last 25 s.
    for (int i = 0; i < 5; ++i)
        frame_after(window, [] {});
    return true;
}

void print_back_end(QQuickWindow& window, bool software)
{
    std::printf("back end: %s, platform %s\n",
                software ? "software" : qPrintable(QString::number(int(window.rendererInterface()->graphicsApi()))),
                qPrintable(QGuiApplication::platformName()));
}

double frame_after(QQuickWindow& window, const std::function<void()>& change)
{
    QEventLoop loop;
    QElapsedTimer clock;
    double ms = -1;
    // With loop as context the lambda runs in this thread even if a render thread emits the
    // signal, so ms needs no lock.
    auto done = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        ms = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    clock.start();
    change();
    // Without this request, a change that dirties nothing would bring no frame and the wait would
    // run to the timeout.
    window.update();
    loop.exec();
    QObject::disconnect(done);
    return ms;
}

void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void repaint_all(QQuickWindow& window)
{
    QColor c = window.color();
    // Flipping the lowest bit keeps blue within 0 to 255 and returns on the second call: 246, 247,
    // 246.
    c.setBlue(c.blue() ^ 1);
    window.setColor(c);
}

RepaintVeil::RepaintVeil(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setZ(1e9);
}

void RepaintVeil::flip()
{
    // No binding follows the parent's size, so it is taken anew at each flip.
    if (QQuickItem* p = parentItem())
        setSize(p->size());
    shown_ = !shown_;
    update();
}

QSGNode* RepaintVeil::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (!shown_) {
        // Returning null does not free the old node; the item must delete it.
        delete old;
        return nullptr;
    }
    auto* node = old ? static_cast<QSGRectangleNode*>(old) : window()->createRectangleNode();
    node->setRect(boundingRect());
    node->setColor(QColor(0, 0, 0, 1));
    return node;
}

void repaint_idle(QQuickWindow& window, RepaintVeil* veil, bool software)
{
    if (software && veil)
        veil->flip();
    else
        repaint_all(window);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank: of 10 values, p = 0.95 gives int(8.55 + 0.5) = index 9.
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void report(const char* name, const char* what, const Series& s, double goal50, std::optional<double> goal95)
{
    const double c50 = percentile(s.change, 0.5), c95 = percentile(s.change, 0.95);
    const double i50 = percentile(s.idle, 0.5), i95 = percentile(s.idle, 0.95);
    const double r50 = i50 > 0 ? c50 / i50 : 0, r95 = i95 > 0 ? c95 / i95 : 0;
    std::printf("%-8s %s p50 %7.2f ms p95 %7.2f ms | idle p50 %7.2f ms p95 %7.2f ms | ratio p50 %.2f (goal <= %.1f)",
                name, what, c50, c95, i50, i95, r50, goal50);
    if (goal95)
        std::printf(" p95 %.2f (goal <= %.1f)", r95, *goal95);
    // Compares unrounded ratios: against a goal of 1.5, 1.504 prints as 1.50 yet is MISSED.
    const bool ok = r50 <= goal50 && (!goal95 || r95 <= *goal95);
    std::printf(" %s\n", ok ? "ok" : "MISSED");
}

int count_items(QQuickItem* item)
{
    // Starts at 1 for the item itself, so a leaf counts as 1.
    int n = 1;
    for (QQuickItem* child : item->childItems())
        n += count_items(child);
    return n;
}

long resident_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace qm::bench
