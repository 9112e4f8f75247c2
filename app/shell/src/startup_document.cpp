/*
 * Decides what to open at start and manages the names of the merged PDFs in the temporary folder.
 * plan_start_document sorts the given path, or the bundled sample if there is none, into project,
 * folder, file or empty; it only looks at names and folders and opens no document. Merged files
 * carry the process id in their names, so delete_own_merged_files can remove those of one process
 * and leave those of others alone. The name patterns in merged_start_pdf and is_own_merged_file
 * must therefore change together.
 */
#include "qm/shell/startup_document.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace qm::shell {
namespace fs = std::filesystem;

namespace {
// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is lowered, so suffix must be given in lower case.
bool ends_with_nocase(std::string_view s, std::string_view suffix)
{
    if (s.size() < suffix.size())
        return false;
    s = s.substr(s.size() - suffix.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != suffix[i])
            return false;
    return true;
}
} // namespace

bool is_project_file_path(std::string_view path) { return ends_with_nocase(path, ".pdfqm"); }

bool has_pdf_extension(const fs::path& file)
{
    const std::string name = file.filename().string();
    size_t dot = name.rfind('.');
    // A name that merely starts with a dot, such as ".pdf", is a hidden file without an extension.
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string_view ext = std::string_view(name).substr(dot + 1);
    // The length test is needed because the suffix test alone would let "a.xpdf" through.
    return ext.size() == 3 && ends_with_nocase(ext, "pdf");
}

std::optional<fs::path> sample_pdf_fallback(const fs::path& app_dir)
{
    if (app_dir.empty())
        return std::nullopt;
    // Resolves ".." in the text of the path alone, without following symbolic links.
    fs::path p = (app_dir / sample_relative_path).lexically_normal();
    std::error_code ec;
    if (!fs::exists(p, ec) || ec)
        return std::nullopt;
    return p;
}

// Only a folder that cannot be opened gives an error. If a later step fails, the names found so
// far are returned. Subfolders are not searched.
std::expected<std::vector<fs::path>, std::string> list_folder_pdfs(const fs::path& dir)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return std::unexpected(fmt::format("{}: {}", dir.string(), ec.message()));
    std::vector<fs::path> out;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code e2;
        // An entry whose type cannot be found out is skipped like a folder.
        if (it->is_directory(e2) || e2)
            continue;
        if (has_pdf_extension(it->path()))
            out.push_back(it->path());
    }
    // Directory order is not defined, so sorting makes the result repeatable. The comparison is by
    // character code: "10.pdf" comes before "2.pdf" and "B.pdf" before "a.pdf".
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
    return out;
}

fs::path merged_start_pdf(const fs::path& temp_dir, long pid)
{
    return temp_dir / fmt::format("quillmere_merged-{}.pdf", pid);
}

// Builds a path inside the folder, named after it: "a/b" gives "a/b/b.pdf". No file is created
// here.
fs::path merged_display_path(const fs::path& folder)
{
    fs::path f = folder;
    if (!f.has_filename())
        f = f.parent_path();  // "a/b/" names the folder "b"
    std::string name = f.filename().string();
    if (name.empty())
        name = folder.string();
    return folder / (name + ".pdf");
}

bool is_own_merged_file(std::string_view name, long pid)
{
    const std::string start = fmt::format("quillmere_merged-{}.pdf", pid);
    if (name == start)
        return true;
    // Added sources and removals write numbered working PDFs; once this process
    // ends nothing refers to them any more.
    for (const char* stem : {"quillmere_merged_add-{}-", "quillmere-remove-{}-"}) {
        // stem is a loop variable, not a constant, so fmt needs runtime() to accept it. The dash
        // after the id keeps process 12 from claiming a file of process 123.
        const std::string prefix = fmt::format(fmt::runtime(stem), pid);
        if (!name.starts_with(prefix) || !name.ends_with(".pdf"))
            continue;
        // The length cannot wrap below zero: the prefix ends in a dash, which ".pdf" does not
        // contain, so the two never overlap. For id 12, "quillmere_merged_add-12-3.pdf" leaves
        // "3".
        std::string_view mid = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (!mid.empty() && std::all_of(mid.begin(), mid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

void delete_own_merged_files(const fs::path& temp_dir, long pid)
{
    std::error_code ec;
    for (fs::directory_iterator it(temp_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_own_merged_file(name, pid)) {
            // Has its own error code because the loop stops on ec; one file that cannot be removed
            // must not keep the rest.
            std::error_code e2;
            fs::remove(it->path(), e2);
        }
    }
}

StartDocument plan_start_document(const std::optional<std::string>& option_path, const fs::path& app_dir)
{
    StartDocument doc;
    // Decided by the name alone and before any disk access, so a missing .pdfqm file is still
    // planned as a project.
    if (option_path && is_project_file_path(*option_path)) {
        doc.kind = StartDocument::Kind::project;
        doc.path = *option_path;
        return doc;
    }
    std::optional<fs::path> path;
    if (option_path)
        path = fs::path(*option_path);
    else
        path = sample_pdf_fallback(app_dir);
    if (!path) {
        doc.kind = StartDocument::Kind::empty;
        return doc;
    }
    std::error_code ec;
    // A folder that cannot be listed or holds no PDF falls through and becomes Kind::file with the
    // folder's path, as does a path that does not exist. The plan itself reports no error.
    if (fs::is_directory(*path, ec)) {
        auto pdfs = list_folder_pdfs(*path);
        if (pdfs && !pdfs->empty()) {
            doc.kind = StartDocument::Kind::folder;
            doc.path = *path;
            doc.pdfs = std::move(*pdfs);
            return doc;
        }
    }
    doc.kind = StartDocument::Kind::file;
    doc.path = *path;
    return doc;
}

} // namespace qm::shell
