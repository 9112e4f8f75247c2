/*
 * Derives the names of drafts, locks and temporaries from document paths. Paths first become valid
 * UTF-8, then give a readable stem, a hash of the whole path, or both: the stem is for people, the
 * hash tells apart equal names in different folders. The functions touch no disk and the same
 * input gives the same name, so a later run can find what an earlier one left; changing a format
 * or a hash breaks that link.
 */
#include "qm/core/file_names.hpp"

#include <algorithm>

#include "json_text.hpp"

#include <fmt/format.h>

namespace qm::core {

// Replaces each broken sequence with U+FFFD: the bytes 61 FF 62 become "a", the mark and "b".
// Different broken names can end up as the same text.
std::string utf8_lossy(std::string_view bytes) {
    if (json::valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 0;
        std::string_view rest = bytes.substr(i);
        if (json::valid_utf8(rest, &bad)) {
            out.append(rest);
            break;
        }
        out.append(rest.substr(0, bad));
        out.append("\xEF\xBF\xBD");
        i += bad + 1;
        // Skip the continuation bytes of the broken sequence as one replacement.
        while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

// Steps back while the first byte cut off is a continuation byte, so no character is split. For
// "aé" (61 C3 A9) and a limit of 2, byte 2 is a continuation, the end moves to 1 and "a" remains.
std::string_view utf8_prefix(std::string_view text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// "talk.v2.pdf" gives "talk.v2"; a name whose only dot comes first is kept whole, and a path
// ending in a slash gives "project". The cut comes after the conversion, because one bad byte
// grows to three.
std::string project_stem(const std::filesystem::path& path) {
    std::string_view full = path.native();
    size_t slash = full.rfind('/');
    std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "project";
    size_t dot = name.rfind('.');
    std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
    std::string utf8 = utf8_lossy(stem);
    return std::string(utf8_prefix(utf8, max_stem_bytes));
}

uint32_t fnv1a_32(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (char c : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended and flip the upper bits too.
        // The product wraps modulo 2^32, as FNV-1a intends.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string path_hash_hex(const std::filesystem::path& path) {
    return fmt::format("{:x}", fnv1a_32(utf8_lossy(path.native())));
}

uint64_t fnv1a_64(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::filesystem::path draft_beside(const std::filesystem::path& document) {
    std::filesystem::path out = document;
    if (out.has_extension())
        out.replace_extension(".pdfqm.autosave");
    else
        out += ".pdfqm.autosave";
    return out;
}

// "talk.pdf" and "talk.pdfqm" would both get "talk.pdfqm.autosave" from draft_beside, so a project
// gets "talk.project.pdfqm.autosave" instead. The extension is compared without regard to ASCII
// case.
std::filesystem::path own_draft_beside(const std::filesystem::path& document) {
    std::string ext = document.filename().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (ext != ".pdfqm" || document.filename().string() == ".pdfqm") return draft_beside(document);
    std::filesystem::path out = document;
    out.replace_extension(".project.pdfqm.autosave");
    return out;
}

std::string temp_draft_folder_name(std::string_view settings_value) {
    if (settings_value.empty())
        return "Quillmere-autosave";
    return fmt::format("Quillmere-autosave-{:08x}", fnv1a_32(settings_value));
}

std::string temp_draft_file_name(const std::filesystem::path& document) {
    // A path without a file name gets an empty stem here, not the "project" of project_stem.
    const std::string stem = document.has_filename() ? project_stem(document) : std::string();
    return fmt::format("{}-{:08x}.pdfqm.autosave", stem, fnv1a_32(utf8_lossy(document.native())));
}

std::string lock_file_name(const std::filesystem::path& draft) {
    return fmt::format("{:016x}.lock", fnv1a_64(utf8_lossy(draft.native())));
}

std::string save_temp_name(long pid, uint64_t seq) { return fmt::format(".quillmere-{}-{}.tmp", pid, seq); }

// Reverses save_temp_name, so the two must change together: ".quillmere-4321-7.tmp" gives 4321.
// Anything that does not fit the pattern gives none.
std::optional<long> save_temp_owner(std::string_view name) {
    constexpr std::string_view prefix = ".quillmere-", suffix = ".tmp";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const std::string_view body = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = body.find('-');
    // At most nine digits before the dash, so the pid fits a long of 32 bits; the sequence may
    // have 20, the length of the largest 64-bit number.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == body.size() || dash > 9) return std::nullopt;
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(body.substr(0, dash)) || !digits(body.substr(dash + 1)) || body.size() - dash - 1 > 20)
        return std::nullopt;
    long pid = 0;
    for (char c : body.substr(0, dash)) pid = pid * 10 + (c - '0');
    if (pid <= 0) return std::nullopt;
    return pid;
}

std::string extracted_pdf_name(const std::filesystem::path& project_path, long pid, uint64_t seq) {
    return fmt::format("{}-{}-{}-{}.pdf", project_stem(project_path), path_hash_hex(project_path), pid, seq);
}

} // namespace qm::core
