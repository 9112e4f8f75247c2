#pragma once
// "project.json": the record that a project file and a draft carry, its writer
// (fixed member order, two-space layout, fixed number forms) and its strict reader.
#include "qm/core/model.hpp"

#include <csignal>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

// One PDF source of the document as the file lists it: its text and page count.
struct PdfSource {
    std::string text;
    uint32_t page_count = 0;
    bool operator==(const PdfSource&) const = default;
};

struct SlideIo {
    std::vector<PlacedPage> items;
    std::vector<Mark> marks;
};

struct ProjectIo {
    uint32_t version = 1;
    std::string app = "Quillmere";
    int32_t res_w = 1920;
    int32_t res_h = 1080;
    std::string transition = "slide";
    bool ken_burns = false;
    std::string pdf_file = "source.pdf";
    std::string source_name;
    std::vector<float> page_aspects;
    uint64_t next_id = 0;
    std::vector<SlideIo> slides;
};

// Largest "project.json" the reader takes, and the deepest nesting.
inline constexpr size_t max_project_json_bytes = size_t{64} << 20;
inline constexpr int max_project_json_depth = 128;

// Output-size range of the custom-size dialog; sizes read from a file are clamped to it.
inline constexpr int32_t min_output_size = 320;
inline constexpr int32_t max_output_size = 8192;
int32_t clamp_output_size(int32_t v);

// Copies what the file needs. Empty text marks are left out, and every float is
// made finite (a NaN or infinity would be written as null, which the reader
// refuses), so the writer never produces a file its own reader turns away.
ProjectIo build_project_record(const Project& project, int32_t res_w, int32_t res_h,
                               std::string_view transition, bool ken_burns,
                               const std::vector<float>& page_aspects, std::string_view source_name);
std::expected<std::string, std::string> write_project_json(const ProjectIo& record);
// With a source list, adds "page-labels" and writes every object's keys in byte order.
std::expected<std::string, std::string> add_page_labels_to_json(
    std::string_view text, const std::optional<std::vector<PdfSource>>& sources);

// Strict reading; every error ends with " at line L column C".
std::expected<ProjectIo, std::string> read_project_json(std::string_view text);
// From now on a read stops where it is, and fails with "the read was stopped",
// once `*flag` is set (by the handler of a signal that ends the program): a
// long read never keeps the program from ending. Null: reads run to their end.
void stop_project_reads_on(const volatile std::sig_atomic_t* flag);
// The document with the load clamps: w 6..120, aspect, crop pairs, finite floats,
// one empty slide when the file holds none, and an id counter above the ids in use.
Project slides_from_record(const ProjectIo& record);
// The "page-labels" member, when it is well-formed; none otherwise.
std::optional<std::vector<PdfSource>> read_page_labels(std::string_view text);

// Version rule of opening: 0 and 1 open, anything newer is refused with "newer file format v{}".
std::expected<void, std::string> check_project_version(const ProjectIo& record);

// The window's settings of a read record, with the load clamps applied.
struct ProjectSettings {
    int32_t res_w = 1920;
    int32_t res_h = 1080;
    std::string transition;
    bool ken_burns = false;
    std::vector<float> page_aspects;  // finite; non-finite entries become 1.414
    std::string source_name;
};
ProjectSettings settings_from_record(const ProjectIo& record);

} // namespace qm::core
