#pragma once
// A small document builder over QPDF shared by the fixture makers.
#include "qm/fixtures/pdf_fixtures.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace qm::fixtures::detail {

// A number as PDF writes it: fixed notation, at most four decimals, no trailing zeros.
std::string num(double v);
// A PDF literal string "(...)" with (, ) and \ escaped.
std::string literal(std::string_view text);

struct Encryption {
    std::string user;
    std::string owner;
    Cipher cipher = Cipher::aes256;
    bool restricted = false; // no modify/assemble/annotate for users
};

class Doc {
public:
    Doc();
    QPDF& qpdf() { return pdf_; }
    // Appends a page; `resources` entries other than /Font are merged in.
    QPDFObjectHandle add_page(const PageSpec& spec, QPDFObjectHandle extra_resources = QPDFObjectHandle::newNull());
    // An image XObject from raw RGB bytes (compressed on write).
    QPDFObjectHandle rgb_image(int width, int height, std::string pixels);
    std::string write(const std::optional<Encryption>& enc = std::nullopt);

private:
    QPDF pdf_;
    QPDFObjectHandle helvetica_;
    QPDFObjectHandle helvetica_bold_;
};

} // namespace qm::fixtures::detail
