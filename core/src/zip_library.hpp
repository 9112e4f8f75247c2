#pragma once
// libzip is opened on the first archive read or write, not when the program
// starts: it and the crypto library it pulls in would otherwise be loaded and
// relocated before main on every start. Only its header is used at build time.
#include <zip.h>

#include <expected>
#include <string>

namespace qm::core {

#define QM_LIBZIP_FUNCTIONS(X)                                                                                \
    X(zip_close) X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_init_with_code)               \
    X(zip_error_set) X(zip_error_strerror) X(zip_error_to_data) X(zip_fclose) X(zip_fdopen) X(zip_file_add)   \
    X(zip_file_set_dostime) X(zip_file_strerror) X(zip_fopen_index) X(zip_fread) X(zip_name_locate)           \
    X(zip_open_from_source) X(zip_set_file_compression) X(zip_source_buffer) X(zip_source_file)               \
    X(zip_source_free) X(zip_source_function_create) X(zip_source_make_command_bitmap) X(zip_stat_index)     \
    X(zip_stat_init) X(zip_strerror)

struct ZipApi {
#define QM_LIBZIP_SLOT(name) decltype(&::name) name = nullptr;
    QM_LIBZIP_FUNCTIONS(QM_LIBZIP_SLOT)
#undef QM_LIBZIP_SLOT
};

// Opens the libzip this program was built against, once; the loader's own
// message when it cannot be opened or lacks a function.
std::expected<void, std::string> open_libzip();

// The table; only after open_libzip() succeeded.
const ZipApi& libzip();

} // namespace qm::core
