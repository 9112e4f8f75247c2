#include "qm/renderer/surface_ahead.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qm::renderer {

std::size_t surface_bytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return std::size_t(width) * std::size_t(height) * 4;
}

std::size_t surface_block_bytes(std::size_t surface) {
  return surface == 0 ? 0 : surface + (std::size_t(256) << 10);
}

// Shared by the thread that touches the block and the window's filter that
// returns it: the block is touched only under the lock and while it is held.
struct SurfaceReserve {
  std::mutex lock;
  char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t touched = 0;  // the first bytes, touched

  // The range still untouched, returned to the heap.
  std::pair<std::uintptr_t, std::uintptr_t> give_back() {
    std::lock_guard hold(lock);
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    std::free(bytes);
    bytes = nullptr;
    return {begin + touched, begin + size};
  }
  ~SurfaceReserve() { std::free(bytes); }
};

namespace {

std::size_t page_bytes() {
#if defined(__linux__)
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#else
  return 4096;
#endif
}

// Asks the kernel for the pages of [begin, end) as a write would, without
// writing: whoever holds that memory by then (the surface, most likely) keeps
// its bytes. A range no longer mapped, or a kernel without the request, only
// gains nothing.
void populate(std::uintptr_t begin, std::uintptr_t end) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const std::uintptr_t page = page_bytes();
  begin = (begin + page - 1) / page * page;
  end = end / page * page;
  // In pieces: the UI thread, drawing into the first pages meanwhile, waits
  // on the page tables for one piece at most.
  constexpr std::uintptr_t piece = std::uintptr_t(256) << 10;
  for (std::uintptr_t at = begin; at < end; at += piece) {
    const std::uintptr_t to = at + piece < end ? at + piece : end;
    if (madvise(reinterpret_cast<void*>(at), to - at, MADV_POPULATE_WRITE) != 0) return;
  }
#else
  (void)begin;
  (void)end;
#endif
}

// Returns the block at the window's first expose, before the window handles
// it (its render loop allocates the surface right then, from the block), and
// has the pages not yet touched made ready beside the frame's polish and sync.
class GiveBackOnExpose : public QObject {
 public:
  GiveBackOnExpose(QQuickWindow& window, std::shared_ptr<SurfaceReserve> reserve)
      : QObject(&window), reserve_(std::move(reserve)) {
    window.installEventFilter(this);
  }
  ~GiveBackOnExpose() override {
    if (reserve_) reserve_->give_back();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest) {
      const auto [begin, end] = reserve_->give_back();
      reserve_.reset();
      if (begin < end) QThreadPool::globalInstance()->start([begin, end] { populate(begin, end); });
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  std::shared_ptr<SurfaceReserve> reserve_;
};

}  // namespace

std::shared_ptr<SurfaceReserve> reserve_surface(QSize size) {
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) return nullptr;
  // (graphicsApi() would name OpenGL here: it reads the hardware choice only.)
  if (QQuickWindow::sceneGraphBackend() != QLatin1String("software")) return nullptr;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  const std::size_t bytes = surface_block_bytes(surface_bytes(int(std::ceil(size.width() * scale - 1e-6)),
                                                              int(std::ceil(size.height() * scale - 1e-6))));
  if (bytes == 0) return nullptr;
  // The heap serves a block this large by mapping fresh memory each time,
  // until it has given one back: from then on it serves blocks up to that
  // size from its own memory, where a returned block stays mapped. So a
  // larger block is taken and returned first (through a volatile pointer:
  // the pair may not be left out), and the reserve comes from the heap, where
  // the surface finds it once it is returned.
  void* volatile larger = std::malloc(bytes + (std::size_t(64) << 10));
  std::free(larger);
  auto reserve = std::make_shared<SurfaceReserve>();
  reserve->bytes = static_cast<char*>(std::malloc(bytes));
  if (!reserve->bytes) return nullptr;
  reserve->size = bytes;
  // Touched while the window is made, on a thread of its own that runs only
  // when a processor has nothing else to run: the window's making does not
  // wait for it.
  std::thread([reserve] {
#if defined(__linux__)
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
#endif
    const std::size_t page = page_bytes();
    constexpr std::size_t pages_a_turn = 16;
    for (;;) {
      std::lock_guard hold(reserve->lock);
      if (!reserve->bytes || reserve->touched >= reserve->size) return;
      const std::size_t end = std::min(reserve->size, reserve->touched + page * pages_a_turn);
      for (std::size_t i = reserve->touched; i < end; i += page) static_cast<volatile char*>(reserve->bytes)[i] = 0;
      reserve->touched = end;
    }
  }).detach();
  return reserve;
}

bool reserve_held(const SurfaceReserve& reserve) {
  std::lock_guard hold(const_cast<std::mutex&>(reserve.lock));
  return reserve.bytes != nullptr;
}

void give_back_at_first_expose(QQuickWindow& window, std::shared_ptr<SurfaceReserve> reserve) {
  if (reserve) new GiveBackOnExpose(window, std::move(reserve));
}

}  // namespace qm::renderer
