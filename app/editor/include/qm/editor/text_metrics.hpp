#pragma once
// Widths and line counts of text in the program's own face, for sizing text
// and note marks. Qt-free.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace qm::editor {

// One parsed face's horizontal metrics, read through FreeType from font bytes
// that outlive it. Measuring is safe from any thread.
class FaceMetrics {
public:
    // Nothing when the bytes are not a readable face.
    static std::unique_ptr<FaceMetrics> parse(std::span<const std::uint8_t> bytes);
    ~FaceMetrics();
    FaceMetrics(const FaceMetrics&) = delete;
    FaceMetrics& operator=(const FaceMetrics&) = delete;

    // Sum over the characters of advance × px ÷ units per em, unhinted,
    // without shaping or kerning; a character the face lacks takes glyph 0's.
    float width(std::string_view utf8, float px) const;
    std::uint16_t units_per_em() const;

private:
    struct Impl;
    explicit FaceMetrics(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// The width of `utf8` in `face`, or 0.55 × px per character (Unicode scalar
// value; a stray byte counts as one) when there is no face.
float text_width_in(const FaceMetrics* face, std::string_view utf8, float px);

// The built-in Be Vietnam Pro Regular or Bold, parsed on first use and kept
// (parsed or failed) for the rest of the process; null when it failed.
const FaceMetrics* text_face(bool bold);

// measure_text_width with the built-in faces.
float measure_text_width(std::string_view utf8, float px, bool bold);

// Lines of a greedy word wrap at `max_width` (at least 1). Words are split at
// single spaces and never broken; every line feed starts a paragraph.
std::size_t wrap_text_lines(std::string_view utf8, float px, bool bold, float max_width);

} // namespace qm::editor
