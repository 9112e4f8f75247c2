/*
 * Renders slide index 0 of a project as PNG bytes at the fixed thumbnail size, using the embedded
 * fonts. An error from the fonts or the composition is passed on unchanged and ends the work.
 */
#include "qm/export/thumbnail.hpp"

#include "qm/export/compositor.hpp"
#include "qm/export/encode.hpp"
#include "qm/export/text_fonts.hpp"

namespace qm::exporter {

std::expected<std::vector<std::uint8_t>, std::string> project_thumbnail_png(const std::string& pdf_path,
                                                                            const std::vector<core::Slide>& slides) {
    auto fonts = load_export_fonts();
    if (!fonts) return std::unexpected(fonts.error());
    auto bitmap = compose_slide_by_index(pdf_path, slides, 0, k_thumbnail_width, k_thumbnail_height, *fonts);
    if (!bitmap) return std::unexpected(bitmap.error());
    return encode_png(*bitmap);
}

} // namespace qm::exporter
