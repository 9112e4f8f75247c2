#pragma once
// The engine jobs of the rendering service, over the bound PDF engine.
#include "qm/pdf/document.hpp"
#include "qm/render/messages.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace qm::render::detail {

using Document = pdf::PdfDocument;

// The caller holds pdf_engine_lock().
std::uint32_t page_count_locked(const Document& doc);
// By index without loading the page, else from the loaded page; nothing when both fail.
std::optional<PageSize> page_size_locked(const Document& doc, std::uint32_t page);

// Takes pdf_engine_lock() for the whole job: loads the page, renders it on
// opaque white at the fitted size, copies the RGBA pixels, closes the page.
std::expected<PageImage, std::string> render_page_step(const Document& doc, std::uint32_t page,
                                                       std::uint32_t width, std::uint32_t max_height);

// Takes pdf_engine_lock() for the whole job: draws the part (x0, y0)–(x1, y1)
// of the page (fractions, y downward) into an opaque white width × height
// bitmap: the page scaled to width / (x1 − x0) by height / (y1 − y0) and
// shifted by x0 and y0 of that size. The caller has checked the request.
std::expected<PageImage, std::string> render_region_step(const Document& doc, std::uint32_t page, double x0,
                                                         double y0, double x1, double y1, std::uint32_t width,
                                                         std::uint32_t height);

// Closes the document (if any) under pdf_engine_lock().
void close_document(std::optional<Document>& doc);

}  // namespace qm::render::detail
