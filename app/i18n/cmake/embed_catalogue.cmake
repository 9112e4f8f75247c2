# Turns the PO catalogue into a C++ source holding its bytes.
# Usage: cmake -DIN=<en.po> -DOUT=<file.cpp> -P embed_catalogue.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from the message catalogue at build time; do not edit.
#include \"qm/i18n/catalogue.hpp\"

namespace {
const unsigned char catalogue_bytes[] = {
${bytes}0x00};
}

std::string_view qm::i18n::builtin_catalogue()
{
    return {reinterpret_cast<const char*>(catalogue_bytes), ${size}};
}
")
file(RENAME "${OUT}.tmp" "${OUT}")
