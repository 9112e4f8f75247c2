#pragma once
// A libzip write target over a descriptor we opened ourselves, so the archive
// lands in our own temporary file instead of one libzip names.
#include "zip_library.hpp"

namespace qm::core {

// Owned by the returned source (freed with it). Writes through an 8 KiB buffer.
zip_source_t* zip_fd_sink_create(int fd, zip_error_t* error);

} // namespace qm::core
