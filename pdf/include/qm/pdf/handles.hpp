// Small owners for engine pages and bitmaps, so every page is closed and every
// bitmap destroyed on every path. Destroy them under pdf_engine_lock() in the
// application process.
#pragma once

#include <qm/pdf/engine.hpp>

#include <utility>

namespace qm::pdf {

// The engine's block reader for a custom document over an open descriptor
// (the parameter points at the int): the whole block from `position`, or 0 on a
// failed or short read; interrupted reads are retried.
int read_fd_block(void* fd, unsigned long position, unsigned char* buf, unsigned long size);

class PdfPage {
 public:
  PdfPage() = default;
  PdfPage(const PdfiumApi* api, FPDF_PAGE page) : api_(api), page_(page) {}
  PdfPage(PdfPage&& o) noexcept : api_(o.api_), page_(std::exchange(o.page_, nullptr)) {}
  PdfPage& operator=(PdfPage&& o) noexcept {
    if (this != &o) {
      reset();
      api_ = o.api_;
      page_ = std::exchange(o.page_, nullptr);
    }
    return *this;
  }
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;
  ~PdfPage() { reset(); }

  FPDF_PAGE get() const { return page_; }
  explicit operator bool() const { return page_ != nullptr; }
  void reset() {
    if (page_) api_->FPDF_ClosePage(std::exchange(page_, nullptr));
  }

 private:
  const PdfiumApi* api_ = nullptr;
  FPDF_PAGE page_ = nullptr;
};

class PdfBitmap {
 public:
  PdfBitmap() = default;
  PdfBitmap(const PdfiumApi* api, FPDF_BITMAP bitmap) : api_(api), bitmap_(bitmap) {}
  PdfBitmap(PdfBitmap&& o) noexcept : api_(o.api_), bitmap_(std::exchange(o.bitmap_, nullptr)) {}
  PdfBitmap& operator=(PdfBitmap&& o) noexcept {
    if (this != &o) {
      reset();
      api_ = o.api_;
      bitmap_ = std::exchange(o.bitmap_, nullptr);
    }
    return *this;
  }
  PdfBitmap(const PdfBitmap&) = delete;
  PdfBitmap& operator=(const PdfBitmap&) = delete;
  ~PdfBitmap() { reset(); }

  FPDF_BITMAP get() const { return bitmap_; }
  explicit operator bool() const { return bitmap_ != nullptr; }
  void reset() {
    if (bitmap_) api_->FPDFBitmap_Destroy(std::exchange(bitmap_, nullptr));
  }

 private:
  const PdfiumApi* api_ = nullptr;
  FPDF_BITMAP bitmap_ = nullptr;
};

}  // namespace qm::pdf
