/*
 * Builds small ZIP archives with libzip, then reads or alters their raw bytes in memory to produce
 * damaged variants. The usual path is to write an archive, load it into a string, inspect or patch
 * its headers there and write the string back. The header code works on fixed offsets through the
 * little-endian get and put helpers, which do no bounds checks, so callers must keep the offset in
 * range.
 */
#pragma once
// Test helpers that build and damage ZIP archives byte by byte.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace qm::core::testing {

inline std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_all(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

inline uint16_t get16(const std::string& d, size_t at) {
    // The unsigned casts stop bytes of 0x80 and above from sign-extending into the other half;
    // bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
inline uint32_t get32(const std::string& d, size_t at) { return get16(d, at) | (uint32_t{get16(d, at + 2)} << 16); }
inline void put16(std::string& d, size_t at, uint16_t v) {
    d[at] = static_cast<char>(v & 0xFF);
    d[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& d, size_t at, uint32_t v) {
    put16(d, at, static_cast<uint16_t>(v & 0xFFFF));
    put16(d, at + 2, static_cast<uint16_t>(v >> 16));
}

struct LocalEntry {
    std::string name;
    uint16_t flags, method, dos_time, dos_date, extra_len;
};

// The local headers in file order.
inline std::vector<LocalEntry> local_entries(const std::string& d) {
    std::vector<LocalEntry> out;
    size_t at = 0;
    while (at + 30 <= d.size() && get32(d, at) == 0x04034b50) {
        LocalEntry e;
        e.flags = get16(d, at + 6);
        e.method = get16(d, at + 8);
        e.dos_time = get16(d, at + 10);
        e.dos_date = get16(d, at + 12);
        uint32_t comp = get32(d, at + 18);
        uint16_t name_len = get16(d, at + 26);
        e.extra_len = get16(d, at + 28);
        e.name = d.substr(at + 30, name_len);
        out.push_back(e);
        // With a 5-byte name, no extra field and 10 compressed bytes, the next header is 45 bytes
        // on, or 61 when flag bit 3 adds a descriptor.
        at += 30 + name_len + e.extra_len + comp;
        if (e.flags & 8) at += 16;  // data descriptor with signature
    }
    return out;
}

struct EntryFields {
    uint16_t method;
    uint32_t crc;
    uint32_t size;  // uncompressed
};

// Changes the fields of an entry in both its local header and its central record.
inline bool patch_entry(std::string& d, const std::string& name, const std::function<void(EntryFields&)>& change) {
    bool local = false, central = false;
    // Tries every byte offset instead of following lengths. The 46-byte bound keeps the fixed
    // fields readable and both compare positions within the string, so compare cannot throw.
    for (size_t at = 0; at + 46 <= d.size(); ++at) {
        uint32_t sig = get32(d, at);
        // The length check rejects longer names that merely start with the wanted one.
        if (sig == 0x04034b50 && d.compare(at + 30, name.size(), name) == 0 && get16(d, at + 26) == name.size()) {
            EntryFields f{get16(d, at + 8), get32(d, at + 14), get32(d, at + 22)};
            // Runs once per matching header on freshly read values, so the callback should set the
            // same result each time. Edits stay in the string even if the function then returns
            // false.
            change(f);
            put16(d, at + 8, f.method);
            put32(d, at + 14, f.crc);
            put32(d, at + 22, f.size);
            local = true;
        } else if (sig == 0x02014b50 && d.compare(at + 46, name.size(), name) == 0 &&
                   get16(d, at + 28) == name.size()) {
            EntryFields f{get16(d, at + 10), get32(d, at + 16), get32(d, at + 24)};
            change(f);
            put16(d, at + 10, f.method);
            put32(d, at + 16, f.crc);
            put32(d, at + 24, f.size);
            central = true;
        }
    }
    return local && central;
}

// Writes an archive with libzip; `encrypt` names an entry to encrypt with AES.
inline bool make_zip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     int method = ZIP_CM_DEFLATE, const std::string& encrypt = {}) {
    std::filesystem::remove(path);
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    bool ok = true;
    for (const auto& [name, data] : entries) {
        // The final 0 leaves ownership of the bytes with the caller; libzip reads them at
        // zip_close, so entries must stay alive until then.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, 0);
        if (idx < 0) {
            // A successful add hands the source to the archive; only a failed one leaves it to be
            // freed here.
            zip_source_free(src);
            ok = false;
            continue;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), method, 0);
        if (name == encrypt &&
            zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_AES_256, "secret") != 0)
            ok = false;
    }
    if (zip_close(za) != 0) {
        // A failed close leaves the archive handle open, so it must be discarded.
        zip_discard(za);
        return false;
    }
    return ok;
}

} // namespace qm::core::testing
