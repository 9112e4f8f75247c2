#pragma once
// The project record of one slide holding one placed page of a PDF (at 10 %,
// 10 %, 80 % wide, of an A4 page's shape), for the process tests to open.
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

// `page` of the PDF named `source_name`, whose pages have the shapes `aspects`.
inline std::expected<std::string, std::string> one_page_slide_json(std::uint32_t page,
                                                                    const std::vector<float>& aspects,
                                                                    const std::string& source_name)
{
    core::Project project;
    core::Slide slide;
    core::PlacedPage placed;
    placed.id = project.next_id++;
    placed.page = page;
    placed.x = 10;
    placed.y = 10;
    placed.w = 80;
    placed.aspect = 0.7071f;
    placed.z = 1;
    slide.items.push_back(placed);
    project.slides.push_back(std::move(slide));
    return core::write_project_json(
        core::build_project_record(project, 1920, 1080, "slide", false, aspects, source_name));
}

} // namespace qm::test
