/*
 * Exports slides as numbered PNG or JPEG files in two phases. First each slide is composed,
 * encoded and written to a temporary part that is synced and closed; then, once publishing is
 * allowed, the parts get their final names in slide order. An error or stop in the first phase
 * publishes no image.
 */
#include "qm/export/slide_images.hpp"

#include "qm/export/encode.hpp"
#include "qm/export/stop.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/platform/atomic_file.hpp"

#include <fmt/format.h>

#include <mutex>
#include <system_error>

namespace qm::exporter {
namespace {

// The cause at the end of a file error ("write {path}: {cause}").
std::string cause_of(const std::string& error) {
    // Searches from the right, since the path may hold ": " too: "write a: b.png: disk full" gives
    // "disk full".
    const auto at = error.rfind(": ");
    return at == std::string::npos ? error : error.substr(at + 2);
}

} // namespace

// Pads to at least two digits: 3 gives "Slide 03.png", or "03.png" with tv_names, and 100 gives
// "Slide 100.png".
std::string slide_image_name(std::uint64_t k, bool jpeg, bool tv_names) {
    const char* ext = jpeg ? "jpg" : "png";
    return tv_names ? fmt::format("{:02}.{}", k, ext) : fmt::format("Slide {:02}.{}", k, ext);
}

std::expected<std::uint64_t, std::string> export_slide_images(const std::string& source_path,
                                                              const std::vector<core::Slide>& slides,
                                                              std::uint32_t width, std::uint32_t height,
                                                              TextFonts& fonts, const std::filesystem::path& folder,
                                                              bool jpeg, bool tv_names, const ExportProgress& progress,
                                                              const RegionReader& region_reader,
                                                              const std::function<bool()>& may_publish) {
    const std::uint64_t n = slides.size();
    // Two steps for each slide, composed and written: with 3 slides, the second reports 3 and then
    // 4 of 6.
    const std::uint64_t total = 2 * n;
    auto report = [&](std::uint64_t done) {
        if (progress) progress(done, total);
    };

    // The source is opened once for the whole export.
    auto opened = open_source_document_locked(source_path);
    if (!opened) return std::unexpected(opened.error());
    SourceDocument doc = std::move(*opened);
    // Declared after doc, so it is destroyed before doc on every way out.
    const CloseUnderEngineLock closer{doc};

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("tạo {}: {}", folder.string(), ec.message()));

    // Parts left unpublished are removed when this list goes.
    std::vector<platform::AtomicFile> parts;
    parts.reserve(slides.size());
    const ComposeContext ctx{source_path, &fonts, width, height, region_reader, true};
    for (std::uint64_t k = 1; k <= n; ++k) {
        // Before the publish: a stop then leaves the folder as it was.
        if (export_stop_requested()) return std::unexpected(std::string(k_export_stopped_text));
        std::expected<SlideBitmap, std::string> bitmap;
        {
            // The engine lock is held for composing alone; encoding and writing run without it.
            std::lock_guard engine(pdf::pdf_engine_lock());
            bitmap = compose_slide_bitmap(doc, slides, static_cast<size_t>(k - 1), ctx);
        }
        if (!bitmap) return std::unexpected(bitmap.error());
        report(2 * k - 1);
        auto bytes = jpeg ? encode_jpeg(*bitmap, k_jpeg_quality) : encode_png(*bitmap);
        bitmap = std::unexpected(std::string());  // the pixels go before the file is written
        if (!bytes) return std::unexpected(bytes.error());
        const auto final_path = folder / slide_image_name(k, jpeg, tv_names);
        auto part = platform::AtomicFile::create(final_path, 0666);
        if (!part) return std::unexpected(fmt::format("ghi {}: {}", final_path.string(), cause_of(part.error())));
        const auto part_path = part->temp_path();
        auto written = part->write(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes->data()), bytes->size()));
        // Parts are synced here, before any is published, so a full disk tends to show up while
        // the final names are still untouched.
        if (written) written = part->sync_and_close();
        if (!written) return std::unexpected(fmt::format("ghi {}: {}", part_path.string(), cause_of(written.error())));
        parts.push_back(std::move(*part));
        report(2 * k);
    }

    // A stop that came while the last image was written: nothing is published yet.
    const bool publish = may_publish ? may_publish() : claim_publish();
    if (!publish) return std::unexpected(std::string(k_export_stopped_text));
    for (auto& part : parts) {
        const auto part_path = part.temp_path();
        // Publishing goes one by one, so a failure at the third image leaves the first two in
        // place. The folder is synced on this path as well, for those already renamed.
        if (auto published = part.publish_synced(); !published) {
            platform::sync_folder(folder);
            return std::unexpected(fmt::format("rename {}: {}", part_path.string(), published.error()));
        }
    }
    platform::sync_folder(folder);
    return n;
}

} // namespace qm::exporter
