/*
 * Assembles a small PDF in memory and returns it as a byte string. The constructor starts an empty
 * document with two shared fonts, add_page appends pages that refer to them, and write serialises
 * the result, encrypted on request. The free functions format numbers and strings for PDF syntax,
 * and callers use them to write page content and dictionaries.
 */
#include "qm/fixtures/pdf_builder.hpp"

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace qm::fixtures {

// Uses fixed notation because PDF numbers can't have an exponent. 0.5 becomes "0.5000" and then
// "0.5"; 400 becomes "400.0000", then "400." and then "400", since the zero stripping stops at the
// point.
std::string pdf_number(double v) {
    std::string s = fmt::format("{:.4f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.00001 rounds to "-0.0000" and is stripped to "-0".
    if (s == "-0") return std::string(1, '0');
    return s;
}

// Escapes the three characters that have a meaning inside a PDF string, so "two (2)" becomes "(two
// \(2\))". Other bytes pass through unchanged.
std::string pdf_literal(std::string_view text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

PdfBuilder::PdfBuilder() {
    // Has to come first: the font objects below are created in this document.
    pdf_.emptyPDF();
    helvetica_ = pdf_.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    helvetica_bold_ = pdf_.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
}

QPDFObjectHandle PdfBuilder::add_page(const PageSpec& spec, QPDFObjectHandle extra_resources) {
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", helvetica_);
    fonts.replaceKey("/F2", helvetica_bold_);
    auto resources = QPDFObjectHandle::newDictionary();
    if (extra_resources.isDictionary())
        for (auto& key : extra_resources.getKeys()) resources.replaceKey(key, extra_resources.getKey(key));
    if (resources.hasKey("/Font") && resources.getKey("/Font").isDictionary()) {
        // This handle shares the caller's font dictionary, so the missing /F1 or /F2 is added to
        // that same object. Entries the caller already set win.
        auto own = resources.getKey("/Font");
        for (auto& key : fonts.getKeys())
            if (!own.hasKey(key)) own.replaceKey(key, fonts.getKey(key));
    } else {
        resources.replaceKey("/Font", fonts);
    }
    auto page = QPDFObjectHandle::parse(fmt::format("<< /Type /Page /MediaBox [0 0 {} {}] >>",
                                                    pdf_number(spec.size.width), pdf_number(spec.size.height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf_, spec.content));
    // An unrotated page gets no /Rotate key at all, which the tests check.
    if (spec.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.rotate));
    auto indirect = pdf_.makeIndirectObject(page);
    // The false means append at the end, which is why back() below finds this page.
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(indirect), false);
    // addPage may copy; hand back the page as it sits in the tree.
    return pdf_.getAllPages().back();
}

// The pixels are rows of 8-bit RGB, so the caller must supply width * height * 3 bytes; the length
// isn't checked here.
QPDFObjectHandle PdfBuilder::rgb_image(int width, int height, std::string pixels) {
    auto image = QPDFObjectHandle::newStream(&pdf_, std::move(pixels));
    image.replaceDict(QPDFObjectHandle::parse(fmt::format(
        "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
        width, height)));
    return image;
}

std::string PdfBuilder::write(const std::optional<Encryption>& enc) {
    QPDFWriter w(pdf_);
    w.setOutputMemory();
    if (enc) {
        // A restricted file loses assembling, annotating, form filling and other changes, while
        // accessibility, extraction and full printing stay allowed.
        bool allow = !enc->restricted;
        switch (enc->cipher) {
        case Cipher::aes256:
            w.setR6EncryptionParameters(enc->user.c_str(), enc->owner.c_str(), true, true, allow, allow, allow,
                                        allow, qpdf_r3p_full, true);
            break;
        case Cipher::aes128:
        case Cipher::rc4_128:
            w.setR4EncryptionParametersInsecure(enc->user.c_str(), enc->owner.c_str(), true, true, allow, allow,
                                                allow, allow, qpdf_r3p_full, true,
                                                enc->cipher == Cipher::aes128);
            break;
        }
    } else {
        // Makes equal documents come out as equal bytes, which the tests compare. QPDF can't do
        // this for encrypted output, so it is set only here.
        w.setDeterministicID(true);
    }
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

} // namespace qm::fixtures
