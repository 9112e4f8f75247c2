#pragma once
// The memory a software-drawn window's first frame is drawn into, made ready
// on another thread while the UI thread polishes and syncs that frame: its
// fills then write into pages the kernel has already handed out instead of
// faulting in some 5 MB of them, page by page, on the UI thread. The pixels
// are the same either way.

#include <QSize>

#include <cstddef>
#include <memory>

class QQuickWindow;

namespace qm::renderer {

struct SurfaceReserve;

// Call on the UI thread (the thread whose heap the window's surface comes
// from) once the windows' back end is chosen and before the window is made.
// Reserves a block of the heap, untouched, for a surface of `size`
// (device-independent pixels). Nothing (null) unless the windows are drawn by
// the software renderer into an image on the heap (the offscreen and minimal
// platforms; a desktop's software surface is shared memory).
std::shared_ptr<SurfaceReserve> reserve_surface(QSize size);

// Gives the block back to the heap just before `window` handles its first
// expose, where its render loop allocates the surface (from the block), and
// has the block's pages mapped, contents untouched, on a thread of Qt's
// global pool; or gives it back when the window goes first. Null does nothing.
void give_back_at_first_expose(QQuickWindow& window, std::shared_ptr<SurfaceReserve> reserve);

// Whether the block is still reserved (not yet given back).
bool reserve_held(const SurfaceReserve& reserve);

// The bytes a software surface of `width` x `height` device pixels takes
// (four a pixel), and the block reserved for it: a little larger, so that the
// surface still fits once the heap has handed small pieces of the block to
// whatever runs between its return and the surface's allocation.
std::size_t surface_bytes(int width, int height);
std::size_t surface_block_bytes(std::size_t surface);

}  // namespace qm::renderer
