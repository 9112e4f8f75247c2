#pragma once
// Whether an export's destination names its source PDF, which writing it
// would replace.
#include <filesystem>

namespace qm::exporter {

// The parent folder made canonical when possible, joined with the file name.
std::filesystem::path comparable_path(const std::filesystem::path& path);

// The same name once both are made comparable, or the same file through another name.
bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace qm::exporter
