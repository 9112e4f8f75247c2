/*
 * Finds the PDF export module, a shared library, loads it with dlopen and forwards exports to the
 * function in its table. Each request builds the list of candidate paths and takes the first that
 * exists, reusing the table if that path was opened before. The library is never closed here, so
 * table pointers stay valid once handed out. Failures come back as text with a common prefix.
 */
#include "qm/export/vector_pdf_module.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <map>
#include <mutex>

namespace qm::exporter {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_prefix = "pdf export module: ";

// dlerror hands over the last error and clears it, so it is called once and its result kept. It
// gives null when nothing is pending, for instance when a symbol exists but its address is null.
std::string loader_error(const std::string& fallback) {
    const char* text = dlerror();
    return k_prefix + (text ? std::string(text) : fallback);
}

bool metadata_readable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

} // namespace

// As the engine's: builds made for tests link a definition naming the module
// built in the same tree; the program has none.
extern "C" [[gnu::weak]] const char* qm_vector_pdf_module_build_fallback() { return nullptr; }

namespace {

VectorPdfModuleSearch process_search() {
    VectorPdfModuleSearch search;
    search.override_path = platform::config().get(k_vector_pdf_module_variable);
    if (fs::path exe = platform::executable_path(); !exe.empty()) search.exe_path = std::move(exe);
    if (const char* fallback = qm_vector_pdf_module_build_fallback()) search.build_fallback = fs::path(fallback);
    return search;
}

} // namespace

// A non-empty override replaces the whole list, so a wrong path there fails instead of quietly
// picking another module. Otherwise the order is the program's directory, its lib subdirectory,
// then the build fallback.
std::vector<fs::path> vector_pdf_module_candidates(const VectorPdfModuleSearch& search) {
    if (search.override_path && !search.override_path->empty()) return {fs::path(*search.override_path)};
    std::vector<fs::path> out;
    if (search.exe_path && search.exe_path->has_parent_path()) {
        const fs::path dir = search.exe_path->parent_path();
        out.push_back(dir / k_vector_pdf_module_file);
        out.push_back(dir / "lib" / k_vector_pdf_module_file);
    }
    if (search.build_fallback) out.push_back(*search.build_fallback);
    return out;
}

// A handle whose table is refused is not closed: the module's constructors
// (QPDF's among them) have run, and a failed attempt leaves a few mappings.
std::expected<const VectorPdfModule*, std::string> load_vector_pdf_module(const fs::path& path) {
    // Drops any older error, so that the text reported below belongs to this attempt.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here and not in the middle of an export; RTLD_LOCAL
    // keeps the module's symbols from resolving references in libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(loader_error(fmt::format("{}: cannot be opened", path.string())));
    dlerror();
    auto entry = reinterpret_cast<VectorPdfModuleEntry>(dlsym(handle, k_vector_pdf_module_entry));
    if (!entry)
        return std::unexpected(
            loader_error(fmt::format("{}: undefined symbol: {}", path.string(), k_vector_pdf_module_entry)));
    const VectorPdfModule* module = entry();
    // The stamp is compared before the function pointer is read, because the table's layout and
    // the C++ types passed through it hold only if both sides were built alike.
    if (!module || module->stamp != vector_pdf_module_stamp() || !module->export_vector_pdf)
        return std::unexpected(
            fmt::format("{}{}: built for another version of the program", k_prefix, path.string()));
    return module;
}

std::expected<const VectorPdfModule*, std::string> vector_pdf_module() {
    const std::vector<fs::path> candidates = vector_pdf_module_candidates(process_search());
    for (const auto& path : candidates) {
        // The first existing file decides: if it fails to load, its error is returned and later
        // candidates are not tried.
        if (!metadata_readable(path)) continue;
        // Never destroyed: an export may run while the program exits.
        static std::mutex& lock = *new std::mutex;
        static auto& opened = *new std::map<fs::path, const VectorPdfModule*>;
        // Held during the load as well, so two threads asking at once do not both open the module.
        std::lock_guard guard(lock);
        if (auto it = opened.find(path); it != opened.end()) return it->second;
        auto loaded = load_vector_pdf_module(path);
        // Only successes are remembered; after a failure the next call tries again, so a replaced
        // file can be picked up.
        if (loaded) opened.emplace(path, *loaded);
        return loaded;
    }
    std::string looked;
    for (const auto& path : candidates) looked += (looked.empty() ? "" : ", ") + path.string();
    return std::unexpected(fmt::format("{}not found (looked for {})", k_prefix,
                                       looked.empty() ? std::string(k_vector_pdf_module_file) : looked));
}

// A loading error and an error from the export itself reach the caller through the same result
// type.
std::expected<void, std::string> export_vector_pdf_through_module(const std::string& source_path,
                                                                  const std::vector<core::Slide>& slides,
                                                                  const PdfExportOptions& options,
                                                                  const fs::path& destination) {
    auto module = vector_pdf_module();
    if (!module) return std::unexpected(module.error());
    return (*module)->export_vector_pdf(source_path, slides, options, destination);
}

} // namespace qm::exporter
