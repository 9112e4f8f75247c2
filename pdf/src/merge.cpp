/*
 * Joins PDF files into one and cuts a run of pages out of one, using the engine table from
 * bind_pdfium_for_export. Both operations hold pdf_engine_lock from before the bind until they
 * return. load opens an input and hands the engine a callback that reads from the descriptor,
 * pages are imported by number into a target document, and save streams the result through an
 * AtomicFile that is committed only if no write failed. The last functions make names for
 * temporary outputs.
 */
#include "qm/pdf/merge.hpp"

#include "qm/pdf/engine.hpp"
#include "qm/pdf/handles.hpp"
#include "qm/platform/atomic_file.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::pdf {

namespace {

// One loaded input: the descriptor must outlive the engine document, which
// reads from it on demand.
struct Loaded {
  const PdfiumApi* api = nullptr;
  int fd = -1;
  FPDF_FILEACCESS access{};
  FPDF_DOCUMENT doc = nullptr;
  Loaded() = default;
  // access.m_Param points at this object's own fd and the destructor closes what it holds, so a
  // copy would close both twice.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  // The document goes first, because the engine may read through fd until it is closed.
  ~Loaded() {
    if (doc) api->FPDF_CloseDocument(doc);
    if (fd >= 0) ::close(fd);
  }
};

// The cause alone, without the path: the system's text or the engine's.
struct LoadError {
  // cut_pdf_pages replaces system causes with the engine's file error; merge_pdfs shows the text
  // as it is.
  bool from_system = false;
  std::string text;
};
std::unexpected<LoadError> system_error(std::string text) {
  return std::unexpected(LoadError{true, std::move(text)});
}

std::expected<std::unique_ptr<Loaded>, LoadError> load(const PdfiumApi* api,
                                                        const std::filesystem::path& path) {
  auto in = std::make_unique<Loaded>();
  in->api = api;
  // Non-blocking, so that a FIFO in a file's place fails at once instead of hanging.
  in->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in->fd < 0) return system_error(std::strerror(errno));
  struct stat st{};
  if (::fstat(in->fd, &st) != 0) return system_error(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return system_error(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return system_error("not a regular file");
  // An empty file gets the engine's format error without being passed to it. The second test
  // matters where unsigned long is 32 bits, since m_FileLen could not hold a larger size.
  if (st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) > ULONG_MAX)
    return std::unexpected(LoadError{false, engine_error_text(FPDF_ERR_FORMAT)});
  in->access.m_FileLen = static_cast<unsigned long>(st.st_size);
  in->access.m_GetBlock = read_fd_block;
  in->access.m_Param = &in->fd;
  in->doc = api->FPDF_LoadCustomDocument(&in->access, nullptr);
  if (!in->doc) return std::unexpected(LoadError{false, engine_error_text(api->FPDF_GetLastError())});
  return in;
}

struct NewDocument {
  const PdfiumApi* api = nullptr;
  FPDF_DOCUMENT doc = nullptr;
  ~NewDocument() {
    if (doc) api->FPDF_CloseDocument(doc);
  }
};

// The engine's writer feeding an AtomicFile; the first write error is kept.
struct Sink {
  // Must stay the first member: write_block casts the engine's pointer to this base back to Sink.
  FPDF_FILEWRITE base{};
  platform::AtomicFile* file = nullptr;
  std::optional<std::string> error;
};

// Returns 1 to go on and 0 to stop. After one failure no further block reaches the file, so error
// holds the first cause.
int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = reinterpret_cast<Sink*>(self);
  if (sink->error) return 0;
  auto r = sink->file->write(std::string_view(static_cast<const char*>(data), size));
  if (!r) {
    sink->error = r.error();
    return 0;
  }
  return 1;
}

// The file helpers name their temporary in front of the cause; the reports
// here name the output instead.
std::string cause_of(const std::string& text) {
  // Keeps what follows the last colon and space: "/tmp/a.tmp: No space left on device" becomes "No
  // space left on device".
  const auto at = text.rfind(": ");
  return at == std::string::npos ? text : text.substr(at + 2);
}

enum class SaveFailure { create, write, engine, commit };
struct SaveError {
  SaveFailure kind;
  std::string text;
};

std::expected<void, SaveError> save(const PdfiumApi* api, FPDF_DOCUMENT doc,
                                    const std::filesystem::path& output) {
  auto file = platform::AtomicFile::create(output);
  if (!file) return std::unexpected(SaveError{SaveFailure::create, cause_of(file.error())});
  Sink sink;
  sink.base.version = 1;
  sink.base.WriteBlock = write_block;
  sink.file = &*file;
  static_assert(offsetof(Sink, base) == 0);
  if (!api->FPDF_SaveAsCopy(doc, &sink.base, FPDF_NO_INCREMENTAL)) {
    file->discard();
    if (sink.error) return std::unexpected(SaveError{SaveFailure::write, cause_of(*sink.error)});
    return std::unexpected(SaveError{SaveFailure::engine, engine_error_text(FPDF_ERR_UNKNOWN)});
  }
  // Checked even when the engine reports success, so a file with a lost block is not committed.
  if (sink.error) {
    file->discard();
    return std::unexpected(SaveError{SaveFailure::write, cause_of(*sink.error)});
  }
  if (auto c = file->commit(); !c) return std::unexpected(SaveError{SaveFailure::commit, cause_of(c.error())});
  return {};
}

// Shared by the two numbered output names, so repeated calls in one process differ; the process id
// separates processes.
std::atomic<std::uint64_t> g_output_counter{0};

}  // namespace

// Appends the pages of later inputs to the first document in memory and returns the page counts in
// input order. Inputs of 3, 0 and 2 pages give {3, 0, 2}; the third is imported as "1-2" at index
// 3.
std::expected<std::vector<std::int32_t>, std::string> merge_pdfs(
    std::span<const std::filesystem::path> inputs, const std::filesystem::path& output) {
  if (inputs.empty()) return std::unexpected(std::string(k_no_merge_inputs));
  std::lock_guard lock(pdf_engine_lock());
  auto engine = bind_pdfium_for_export();
  if (!engine) return std::unexpected(engine.error());
  const PdfiumApi* api = (*engine)->api;

  auto first = load(api, inputs[0]);
  if (!first) return std::unexpected(fmt::format("mở {}: {}", inputs[0].string(), first.error().text));
  std::vector<std::int32_t> counts{api->FPDF_GetPageCount((*first)->doc)};
  int insert_at = counts[0];
  // Every input stays loaded until the save: imported pages may share its objects.
  std::vector<std::unique_ptr<Loaded>> rest;
  for (size_t i = 1; i < inputs.size(); ++i) {
    auto in = load(api, inputs[i]);
    if (!in) return std::unexpected(fmt::format("mở {}: {}", inputs[i].string(), in.error().text));
    const int n = api->FPDF_GetPageCount((*in)->doc);
    counts.push_back(n);
    if (n > 0) {
      const std::string range = fmt::format("1-{}", n);
      if (!api->FPDF_ImportPages((*first)->doc, (*in)->doc, range.c_str(), insert_at))
        return std::unexpected(
            fmt::format("gộp {}: {}", inputs[i].string(), engine_error_text(FPDF_ERR_UNKNOWN)));
    }
    insert_at += n;
    rest.push_back(std::move(*in));
  }
  if (auto s = save(api, (*first)->doc, output); !s)
    return std::unexpected(fmt::format("lưu {}: {}", output.string(), s.error().text));
  return counts;
}

// Copies the pages outside the run into a new document; start is zero-based. With 5 pages, start 1
// and count 2, indexes 1 and 2 are skipped and pages "1", "4" and "5" land at 0, 1 and 2. A count
// of zero or less copies everything.
std::expected<void, std::string> cut_pdf_pages(const std::filesystem::path& source,
                                               const std::filesystem::path& output, int start,
                                               int count) {
  std::lock_guard lock(pdf_engine_lock());
  auto engine = bind_pdfium_for_export();
  if (!engine) return std::unexpected(engine.error());
  const PdfiumApi* api = (*engine)->api;

  auto in = load(api, source);
  // A cut speaks the engine's words only: a file the system would not open is
  // the engine's "file" failure.
  if (!in)
    return std::unexpected(in.error().from_system ? engine_error_text(FPDF_ERR_FILE) : in.error().text);
  NewDocument out{api, api->FPDF_CreateNewDocument()};
  if (!out.doc) {
    const unsigned long code = api->FPDF_GetLastError();
    // Code 0 would read as "success", so a value outside the error range becomes unknown.
    return std::unexpected(engine_error_text(code >= 1 && code <= 6 ? code : FPDF_ERR_UNKNOWN));
  }
  const int total = api->FPDF_GetPageCount((*in)->doc);
  int k = 0;
  for (int i = 0; i < total; ++i) {
    // Subtracting avoids the overflow that start + count could have with a large count.
    if (i >= start && i - start < count) continue;
    const std::string range = std::to_string(i + 1);
    if (!api->FPDF_ImportPages(out.doc, (*in)->doc, range.c_str(), k))
      return std::unexpected(engine_error_text(FPDF_ERR_UNKNOWN));
    ++k;
  }
  if (auto s = save(api, out.doc, output); !s)
    return std::unexpected(engine_error_text(s.error().kind == SaveFailure::engine ? FPDF_ERR_UNKNOWN
                                                                                   : FPDF_ERR_FILE));
  return {};
}

std::filesystem::path merged_add_output(const std::filesystem::path& temp_dir) {
  return temp_dir / fmt::format("quillmere_merged_add-{}-{}.pdf", ::getpid(), ++g_output_counter);
}

std::filesystem::path remove_output(const std::filesystem::path& temp_dir) {
  return temp_dir / fmt::format("quillmere-remove-{}-{}.pdf", ::getpid(), ++g_output_counter);
}

// No counter here: repeated calls in one process give the same path.
std::filesystem::path startup_merge_output(const std::filesystem::path& temp_dir) {
  return temp_dir / fmt::format("quillmere_merged-{}.pdf", ::getpid());
}

}  // namespace qm::pdf
