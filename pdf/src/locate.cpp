#include <qm/pdf/engine.hpp>

#include "diag.hpp"

#include <qm/platform/config.hpp>

#include <cstdlib>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::pdf {
namespace fs = std::filesystem;

namespace {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// "Exists" means its metadata can be read, so a folder counts too.
bool metadata_readable(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::optional<fs::path> exe_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

}  // namespace

// Builds made for tests link a definition naming the engine built in the same
// tree, since test executables live apart from it; the program keeps this one
// and binds only beside itself and on the system's library search path.
extern "C" [[gnu::weak]] const char* qm_engine_build_fallback() { return nullptr; }

LocateInputs locate_inputs() {
  LocateInputs in;
  // The environment is read once, into the configuration record.
  if (auto v = qm::platform::config().get("PDFIUM_PATH")) in.pdfium_path_env = std::move(*v);
  in.exe_path = exe_path();
  if (const char* fallback = qm_engine_build_fallback()) in.build_fallback = fs::path(fallback);
  return in;
}

std::optional<fs::path> locate_pdfium(const LocateInputs& in) {
  if (in.pdfium_path_env && !in.pdfium_path_env->empty() && valid_utf8(*in.pdfium_path_env) &&
      metadata_readable(*in.pdfium_path_env))
    return fs::path(*in.pdfium_path_env);

  if (in.exe_path && in.exe_path->has_parent_path()) {
    const fs::path dir = in.exe_path->parent_path();
    if (auto p = dir / k_engine_file_name; metadata_readable(p)) return p;
    if (auto p = dir / "lib" / k_engine_file_name; metadata_readable(p)) return p;
    for (fs::path up = dir;; up = up.parent_path()) {
      if (auto p = up / "vendor" / "pdfium" / k_engine_file_name; metadata_readable(p)) return p;
      if (!up.has_relative_path() || up == up.parent_path()) break;
    }
  }

  if (in.build_fallback && metadata_readable(*in.build_fallback)) return in.build_fallback;
  return std::nullopt;
}

// The rendering and the export components share one search; in builds made
// for tests both fall back to the engine built in the same build tree.
std::optional<fs::path> locate_pdfium_for_render() { return locate_pdfium(locate_inputs()); }
std::optional<fs::path> locate_pdfium_for_export() { return locate_pdfium(locate_inputs()); }

std::optional<fs::path> locate_pdfium_for_buf_worker() {
  auto p = locate_pdfium_for_render();
  if (!p) detail::write_diag("[buf-worker] không thấy pdfium\n");
  return p;
}

}  // namespace qm::pdf
