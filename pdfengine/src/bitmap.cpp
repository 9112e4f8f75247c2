// Bitmaps: in the engine's byte order B, G, R, (A); rows `stride` bytes apart.
#include "bitmap.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace qm::engine;

namespace {

// Wraps the caller's memory when `first_scan` is given, else allocates zeroed rows of its own and
// ignores `stride`. Each refusal returns null and leaves nothing allocated.
FPDF_BITMAP create(int width, int height, int format, void* first_scan, int stride) {
  const int bpp = bytes_per_pixel(format);
  if (width <= 0 || height <= 0 || bpp == 0) return nullptr;
  // Computed in 64 bits: 600,000,000 pixels of 4 bytes make 2,400,000,000, which an int cannot
  // hold.
  const int64_t min_stride = static_cast<int64_t>(width) * bpp;
  if (min_stride > std::numeric_limits<int>::max()) return nullptr;
  auto* bm = new (std::nothrow) fpdf_bitmap_t__;
  if (!bm) return nullptr;
  bm->width = width;
  bm->height = height;
  bm->format = format;
  if (first_scan) {
    // The minimum is at least 1, so this also turns away zero and negative strides.
    if (stride < min_stride) {
      delete bm;
      return nullptr;
    }
    bm->stride = stride;
    // `owns_buffer` stays false here, which keeps FPDFBitmap_Destroy from freeing the caller's
    // memory.
    bm->buffer = static_cast<std::uint8_t*>(first_scan);
    return bm;
  }
  // Rows padded to 4 bytes, as the engine's own bitmaps are.
  const int64_t own_stride = (min_stride + 3) / 4 * 4;
  // Five BGR pixels need 15 bytes, so a row takes 16, and ten rows take 160.
  const int64_t total = own_stride * height;
  // Padding can push a stride that passed the earlier check over the limit: 2147483646 rounds up
  // to 2147483648.
  if (own_stride > std::numeric_limits<int>::max() || total / height != own_stride) {
    delete bm;
    return nullptr;
  }
  bm->stride = static_cast<int>(own_stride);
  // Zeroed memory makes a new BGRA bitmap fully transparent.
  bm->buffer = static_cast<std::uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (!bm->buffer) {
    delete bm;
    return nullptr;
  }
  bm->owns_buffer = true;
  return bm;
}

}  // namespace

extern "C" {

FPDF_EXPORT FPDF_BITMAP FPDF_CALLCONV FPDFBitmap_Create(int width, int height, int alpha) {
  std::lock_guard lock(library_lock());
  return create(width, height, alpha ? FPDFBitmap_BGRA : FPDFBitmap_BGRx, nullptr, 0);
}

FPDF_EXPORT FPDF_BITMAP FPDF_CALLCONV FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan,
                                                          int stride) {
  std::lock_guard lock(library_lock());
  return create(width, height, format, first_scan, stride);
}

FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetFormat(FPDF_BITMAP bitmap) {
  if (!bitmap) return FPDFBitmap_Unknown;
  std::lock_guard lock(library_lock());
  return bitmap->format;
}

FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                                                        FPDF_DWORD color) {
  if (!bitmap) return 0;
  std::lock_guard lock(library_lock());
  // Clips to the bitmap, in 64 bits so that `left + width` cannot overflow. With left -5 and width
  // 20, columns 0 to 14 are filled.
  int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  int64_t x1 = std::min<int64_t>(static_cast<int64_t>(left) + width, bitmap->width);
  int64_t y1 = std::min<int64_t>(static_cast<int64_t>(top) + height, bitmap->height);
  // Nothing left to paint, as with a negative width, still counts as success.
  if (x0 >= x1 || y0 >= y1) return 1;
  const std::uint8_t a = (color >> 24) & 0xFF, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  const int bpp = bytes_per_pixel(bitmap->format);
  std::uint8_t px[4];
  switch (bitmap->format) {
    // The weights add up to 1000, so white stays 255; pure red gives 76.
    case FPDFBitmap_Gray: px[0] = static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114) / 1000); break;
    // The unused byte is set to 0xFF whatever alpha the colour carries.
    case FPDFBitmap_BGRx: px[0] = b, px[1] = g, px[2] = r, px[3] = 0xFF; break;
    // Serves BGR and BGRA; for BGR only the first 3 bytes are copied. Alpha is stored, not
    // blended.
    default: px[0] = b, px[1] = g, px[2] = r, px[3] = a; break;
  }
  // One row is filled pixel by pixel, the others are copies of it.
  std::uint8_t* first = bitmap->buffer + y0 * bitmap->stride + x0 * bpp;
  for (int64_t x = 0; x < x1 - x0; ++x) std::memcpy(first + x * bpp, px, static_cast<size_t>(bpp));
  const size_t row_bytes = static_cast<size_t>((x1 - x0) * bpp);
  for (int64_t y = y0 + 1; y < y1; ++y) std::memcpy(bitmap->buffer + y * bitmap->stride + x0 * bpp, first, row_bytes);
  return 1;
}

FPDF_EXPORT void* FPDF_CALLCONV FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
  if (!bitmap) return nullptr;
  std::lock_guard lock(library_lock());
  return bitmap->buffer;
}

FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetWidth(FPDF_BITMAP bitmap) {
  if (!bitmap) return 0;
  std::lock_guard lock(library_lock());
  return bitmap->width;
}

FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetHeight(FPDF_BITMAP bitmap) {
  if (!bitmap) return 0;
  std::lock_guard lock(library_lock());
  return bitmap->height;
}

FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetStride(FPDF_BITMAP bitmap) {
  if (!bitmap) return 0;
  std::lock_guard lock(library_lock());
  // Step between rows by this, not by width times pixel size, because of the padding.
  return bitmap->stride;
}

FPDF_EXPORT void FPDF_CALLCONV FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
  if (!bitmap) return;
  std::lock_guard lock(library_lock());
  // Only memory from `create`'s calloc is released; wrapped memory remains the caller's.
  if (bitmap->owns_buffer) std::free(bitmap->buffer);
  delete bitmap;
}

}  // extern "C"
