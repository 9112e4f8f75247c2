/*
 * Defines the record behind an FPDF_BITMAP handle and the pixel size of each format, where 0 marks
 * a format the engine cannot store.
 */
#pragma once

#include "engine.hpp"

#include <cstdint>

struct fpdf_bitmap_t__ {
  int width = 0;
  int height = 0;
  int stride = 0;
  int format = FPDFBitmap_BGRA;
  std::uint8_t* buffer = nullptr;
  bool owns_buffer = false;
};

namespace qm::engine {

inline int bytes_per_pixel(int format) {
  switch (format) {
    case FPDFBitmap_Gray: return 1;
    case FPDFBitmap_BGR: return 3;
    case FPDFBitmap_BGRx:
    case FPDFBitmap_BGRA: return 4;
    default: return 0;
  }
}

}  // namespace qm::engine
