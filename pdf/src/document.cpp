/*
 * Reads a PDF wholly into memory and has the engine parse it from that buffer, which must outlive
 * the open document. One path uses the process-wide binding and returns a move-only owner that
 * closes the document before freeing the bytes. The other refuses to run beside such a binding,
 * loads a private engine table and returns it together with the document and buffer. Failures on
 * both paths are written to standard error.
 */
#include <qm/pdf/document.hpp>

#include "diag.hpp"
#include "read_file.hpp"

#include <fmt/format.h>

#include <utility>

namespace qm::pdf {
namespace fs = std::filesystem;

PdfDocument::PdfDocument(const PdfiumApi* api, FPDF_DOCUMENT doc, std::unique_ptr<std::vector<std::uint8_t>> bytes)
    : api_(api), doc_(doc), bytes_(std::move(bytes)) {}

// Taking the handle out of the source leaves it null there, so only one of the two objects closes
// the document.
PdfDocument::PdfDocument(PdfDocument&& o) noexcept
    : api_(o.api_), doc_(std::exchange(o.doc_, nullptr)), bytes_(std::move(o.bytes_)) {}

PdfDocument& PdfDocument::operator=(PdfDocument&& o) noexcept {
  if (this != &o) {
    // Must come first: closing the current document needs the old api_ and the old bytes, both
    // overwritten below.
    reset();
    api_ = o.api_;
    doc_ = std::exchange(o.doc_, nullptr);
    bytes_ = std::move(o.bytes_);
  }
  return *this;
}

PdfDocument::~PdfDocument() { reset(); }

void PdfDocument::reset() {
  // The engine reads page data from the bytes until the document is closed.
  if (doc_) api_->FPDF_CloseDocument(std::exchange(doc_, nullptr));
  bytes_.reset();
}

namespace {

long long whole_ms(LoadClock::time_point from, LoadClock::time_point to) {
  // Fractions are dropped, so 1.9 ms counts as 1; an injected clock that runs backwards gives 0.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

std::expected<PdfDocument, std::string> read_and_load_document(const fs::path& pdf) {
  return read_and_load_document(pdf, [] { return LoadClock::now(); });
}

std::expected<PdfDocument, std::string> read_and_load_document(const fs::path& pdf,
                                                               const std::function<LoadClock::time_point()>& now) {
  const auto start = now();
  auto bytes = detail::read_whole_file(pdf);
  if (!bytes) {
    detail::write_diag(fmt::format("[render] đọc tệp thất bại: {}\n", bytes.error()));
    return std::unexpected(bytes.error());
  }
  // Example for the threshold below: a 120 ms read and a 70 ms parse give 190 + 120 = 310, so the
  // line is written; a 10 ms read with a 200 ms parse gives 220 and stays silent.
  const long long read_ms = whole_ms(start, now());

  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(*bytes));
  const PdfiumApi* api = pdfium();
  FPDF_DOCUMENT doc = nullptr;
  std::string error;
  if (!api) {
    error = k_no_pdfium_library;
  } else {
    // An empty vector's data() may be null, so an empty file is passed as a valid pointer with
    // size 0.
    static const std::uint8_t empty = 0;
    doc = api->FPDF_LoadMemDocument64(owned->empty() ? &empty : owned->data(), owned->size(), nullptr);
    if (!doc) error = engine_error_text(api->FPDF_GetLastError());
  }

  // Reading is counted twice on purpose: slow reads are what this line is for.
  if (whole_ms(start, now()) + read_ms >= 301)
    detail::write_diag(
        fmt::format("[render] nạp doc: đọc tệp {} ms, parse {} ms\n", read_ms, whole_ms(start, now()) - read_ms));

  if (!doc) {
    detail::write_diag(fmt::format("[render] load bytes thất bại: {}\n", error));
    return std::unexpected(error);
  }
  return PdfDocument(api, doc, std::move(owned));
}

std::optional<RawDocument> load_document_raw(const fs::path& library, const fs::path& pdf) {
  if (pdfium()) {
    detail::write_diag("[rawdoc] bind lỗi: the PDF engine is already bound in this process\n");
    return std::nullopt;
  }
  auto engine = load_engine_library(library);
  if (!engine) {
    detail::write_diag(fmt::format("[rawdoc] bind lỗi: {}\n", engine.error().text));
    return std::nullopt;
  }
  auto bytes = detail::read_whole_file(pdf);
  if (!bytes) {
    detail::write_diag(fmt::format("[rawdoc] đọc tệp lỗi: {}\n", bytes.error()));
    return std::nullopt;
  }
  auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes));
  const PdfiumApi& api = (*engine)->api;
  // The private table has its own library state, which must be initialised before a document is
  // loaded.
  api.FPDF_InitLibrary();
  static const std::uint8_t empty = 0;
  FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(shared->empty() ? &empty : shared->data(), shared->size(), nullptr);
  if (!doc) {
    detail::write_diag(fmt::format("[rawdoc] LoadMemDocument64 null, FPDF_GetLastError={}\n", api.FPDF_GetLastError()));
    return std::nullopt;
  }
  return RawDocument{*engine, doc, shared};
}

}  // namespace qm::pdf
