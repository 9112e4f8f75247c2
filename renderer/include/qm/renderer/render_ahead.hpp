#pragma once
// The images a window's shadows, icons and dot bands draw from, made on
// another thread before the window's first scene sync asks for them: the
// first frame then finds them in their caches instead of blurring and drawing
// them one after another on the UI thread. The images are the same either way.

#include <future>

class QQuickWindow;

namespace qm::renderer {

// Call once the window has its size, as soon as its items are made. Reads the
// items on the calling (UI) thread; the images are made on a thread of Qt's
// global pool, and the returned future is ready once every one is made. A
// later size only means some images are made again then. The images go into
// the items' process-wide caches: a program that ends before the future is
// ready ends without running destructors (std::_Exit).
std::shared_future<void> render_ahead(QQuickWindow& window);

}  // namespace qm::renderer
