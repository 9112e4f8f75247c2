// Opening PDF files for rendering: the whole file is read into memory, then
// the engine opens the document from that memory.
#pragma once

#include <qm/pdf/engine.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::pdf {

// A document opened through the installed binding. It owns the file's bytes
// and keeps them alive until the document is closed. Closing (destruction or
// reset) calls the engine: in the application process hold pdf_engine_lock().
class PdfDocument {
 public:
  PdfDocument() = default;
  PdfDocument(const PdfiumApi* api, FPDF_DOCUMENT doc, std::unique_ptr<std::vector<std::uint8_t>> bytes);
  PdfDocument(PdfDocument&& other) noexcept;
  PdfDocument& operator=(PdfDocument&& other) noexcept;
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;
  ~PdfDocument();

  FPDF_DOCUMENT get() const { return doc_; }
  const PdfiumApi* api() const { return api_; }
  explicit operator bool() const { return doc_ != nullptr; }
  void reset();

 private:
  const PdfiumApi* api_ = nullptr;
  FPDF_DOCUMENT doc_ = nullptr;
  std::unique_ptr<std::vector<std::uint8_t>> bytes_;
};

// Through the installed binding. On failure a "[render] ..." line has been
// written and the error text is returned.
std::expected<PdfDocument, std::string> read_and_load_document(const std::filesystem::path& pdf);

// The same with an injectable clock for the timing line.
using LoadClock = std::chrono::steady_clock;
std::expected<PdfDocument, std::string> read_and_load_document(const std::filesystem::path& pdf,
                                                               const std::function<LoadClock::time_point()>& now);

// A document opened with an engine table of its own (worker processes). The
// document and its bytes stay alive as long as the record.
struct RawDocument {
  std::shared_ptr<const LoadedEngine> engine;
  FPDF_DOCUMENT doc = nullptr;
  std::shared_ptr<std::vector<std::uint8_t>> bytes;

  const PdfiumApi& api() const { return engine->api; }
};

// Fails (after a "[rawdoc] ..." line) when a binding is installed, the
// library cannot be bound, the file cannot be read or the engine refuses it.
std::optional<RawDocument> load_document_raw(const std::filesystem::path& library,
                                             const std::filesystem::path& pdf);

}  // namespace qm::pdf
