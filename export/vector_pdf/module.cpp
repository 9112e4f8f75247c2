// The module's only export: the table the program binds on its first
// vector-PDF export (see qm/export/vector_pdf_module.hpp).
#include "qm/export/vector_pdf_module.hpp"

#include <string_view>

static_assert(std::string_view(qm::exporter::k_vector_pdf_module_entry) == "qm_vector_pdf_module_v1");

extern "C" __attribute__((visibility("default"))) const qm::exporter::VectorPdfModule* qm_vector_pdf_module_v1() {
    static constexpr qm::exporter::VectorPdfModule table{qm::exporter::vector_pdf_module_stamp(),
                                                         &qm::exporter::export_vector_pdf};
    return &table;
}
