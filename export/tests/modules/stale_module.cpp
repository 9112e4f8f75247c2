// A vector-PDF module as a build with other types would have made it: the
// entry is there, the stamp is not this program's.
#include "qm/export/vector_pdf_module.hpp"

namespace {

std::expected<void, std::string> refuse(const std::string&, const std::vector<qm::core::Slide>&,
                                        const qm::exporter::PdfExportOptions&, const std::filesystem::path&) {
    return std::unexpected(std::string("the stale module was called"));
}

} // namespace

extern "C" const qm::exporter::VectorPdfModule* qm_vector_pdf_module_v1() {
    static constexpr qm::exporter::VectorPdfModule table{qm::exporter::vector_pdf_module_stamp() + 1, &refuse};
    return &table;
}
