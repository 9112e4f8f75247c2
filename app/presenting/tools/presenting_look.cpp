// qm_presenting_look FILE.pdfqm [TRANSITION]: writes a three-slide project for
// a look at presenting under Xvfb: slides 1 and 2 each show a full-slide page
// of one flat colour with a white band, slide 3 is empty; the transition is
// "cube" unless given.
#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_presenting_look FILE.pdfqm [TRANSITION]\n");
        return 2;
    }
    const std::string transition = argc > 2 ? argv[2] : "cube";
    const std::vector<qm::fixtures::Rgb> colours = {{31, 95, 175}, {230, 120, 40}};
    const std::string pdf = qm::fixtures::flat_colour_pages(colours, qm::fixtures::PageSize{1600, 900});
    qm::core::Project project;
    project.slides.resize(3);
    for (std::uint32_t i = 0; i < 2; ++i) {
        qm::core::PlacedPage p;
        p.id = project.next_id++;
        p.page = i;
        p.x = 10;
        p.y = 10;
        p.w = 80;
        p.aspect = 16.0f / 9.0f;
        project.slides[i].items.push_back(p);
    }
    const auto record = qm::core::build_project_record(project, 1920, 1080, transition, false,
                                                       {16.0f / 9.0f, 16.0f / 9.0f}, "colours.pdf");
    const auto json = qm::core::write_project_json(record);
    if (!json) {
        std::fprintf(stderr, "%s\n", json.error().c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
    if (auto saved = qm::core::save_project_file(argv[1], *json, bytes, {}); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().c_str());
        return 1;
    }
    return 0;
}
