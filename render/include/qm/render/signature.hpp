#pragma once
// The document signature: 64-bit FNV-1a over a PDF file's size, modification
// time and first and last 64 KiB. The path plays no part in it.
#include "qm/render/messages.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace qm::render {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Continues an FNV-1a hash over `bytes`.
std::uint64_t fnv1a(std::uint64_t h, std::span<const std::uint8_t> bytes);

// Never fails: whatever cannot be read is left out of the hash.
DocumentSignature document_signature(const std::filesystem::path& path);

// The signature of a merged file: FNV-1a over the inputs' signatures in merge
// order, each taken as one 64-bit word, so a later run merging the same files
// finds its thumbnails again although the merged file is new.
std::uint64_t merge_signature(std::span<const DocumentSignature> inputs);

// Exactly 16 lowercase hexadecimal digits.
std::string signature_hex(DocumentSignature sig);

}  // namespace qm::render
