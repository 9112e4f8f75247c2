// PDFs with layers (optional content groups).
#include "qm/fixtures/pdf_builder.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"

#include <fmt/args.h>
#include <fmt/format.h>

namespace qm::fixtures {

// Builds one group per name first, so each page can refer to groups by index. An index past the
// end of names makes groups.at throw.
std::string layered(std::span<const std::string> names, std::span<const LayeredPage> pages,
                    std::string_view settings) {
    PdfBuilder b;
    QPDF& q = b.qpdf();
    std::vector<QPDFObjectHandle> groups;
    fmt::dynamic_format_arg_store<fmt::format_context> refs;
    for (const std::string& name : names) {
        // The group must be indirect: unparse then yields a reference such as "5 0 R", and refs
        // keeps these in name order, so {0} in settings becomes the first group's reference.
        groups.push_back(q.makeIndirectObject(
            QPDFObjectHandle::parse(fmt::format("<< /Type /OCG /Name {} >>", pdf_literal(name)))));
        refs.push_back(groups.back().unparse());
    }
    // Each square is 40 wide and centred on layer_square_x(i), hence the minus 20.
    const auto square = [](int i) { return fmt::format("0 0 0 rg {} 10 40 40 re f", layer_square_x(i) - 20); };
    for (const LayeredPage& page : pages) {
        QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle forms = QPDFObjectHandle::newDictionary();
        PageSpec spec;
        spec.size = layered_page;
        for (int i : page.marked) {
            properties.replaceKey(fmt::format("/L{}", i), groups.at(size_t(i)));
            spec.content += fmt::format("/OC /L{} BDC {} EMC\n", i, square(i));
        }
        for (int i : page.forms) {
            QPDFObjectHandle form = QPDFObjectHandle::newStream(&q, square(i));
            form.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 400 60] >>"));
            // Set after replaceDict, which would throw away an /OC entry added earlier.
            form.getDict().replaceKey("/OC", groups.at(size_t(i)));
            forms.replaceKey(fmt::format("/Fm{}", i), form);
            spec.content += fmt::format("/Fm{} Do\n", i);
        }
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Properties", properties);
        resources.replaceKey("/XObject", forms);
        b.add_page(spec, resources);
    }
    // The parse needs the document because the formatted settings hold indirect references.
    if (!settings.empty())
        q.getRoot().replaceKey("/OCProperties", QPDFObjectHandle::parse(&q, fmt::vformat(settings, refs)));
    return b.write();
}

} // namespace qm::fixtures
