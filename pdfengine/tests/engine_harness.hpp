// The built engine library, loaded with dlopen as the program loads it, and
// small owners for what the tests open.
#pragma once

#include <qm/pdf/engine.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm::engine_test {

const qm::pdf::PdfiumApi& api();

// A document over bytes that live as long as it does.
struct Doc {
  std::shared_ptr<std::string> bytes;
  FPDF_DOCUMENT doc = nullptr;
  Doc() = default;
  Doc(Doc&& o) noexcept : bytes(std::move(o.bytes)), doc(std::exchange(o.doc, nullptr)) {}
  Doc& operator=(Doc&&) = delete;
  ~Doc();
  explicit operator bool() const { return doc != nullptr; }
};
Doc open_bytes(std::string bytes, const char* password = nullptr);

struct Page {
  FPDF_PAGE page = nullptr;
  Page() = default;
  explicit Page(FPDF_PAGE p) : page(p) {}
  Page(Page&& o) noexcept : page(std::exchange(o.page, nullptr)) {}
  Page& operator=(Page&&) = delete;
  ~Page();
  explicit operator bool() const { return page != nullptr; }
};
Page load_page(const Doc& d, int index);

struct Pixels {
  int width = 0, height = 0, stride = 0;
  std::vector<std::uint8_t> data;
  // Bytes of one pixel in memory order.
  const std::uint8_t* at(int x, int y) const { return data.data() + static_cast<size_t>(y) * stride + x * 4; }
};

// Renders into a new BGRA bitmap filled with `fill` first.
Pixels render(const Page& p, int bw, int bh, int sx, int sy, int w, int h, int rotate, int flags,
              unsigned long fill = 0xFFFFFFFF);

// A PDF file of these object bodies, numbered from 1; object 1 is the
// catalog. Streams are written as given. Used for page trees and content no
// fixture builder would make.
std::string raw_pdf(const std::vector<std::string>& objects);
// "<< /Length n >> stream ... endstream" for a content stream.
std::string stream(const std::string& dict_entries, const std::string& data);

}  // namespace qm::engine_test
