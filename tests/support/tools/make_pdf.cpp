// qm_make_pdf NAME[:ARG] OUT.pdf — writes one test PDF; --list shows the names.
#include "qm/fixtures/pdf_fixtures.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // Recognised only as the sole argument; with a second one, --list is treated as a fixture
    // name.
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const auto& [name, description] : qm::fixtures::named_fixtures())
            std::printf("%-16s %s\n", name.c_str(), description.c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm_make_pdf NAME[:ARG] OUT.pdf   (qm_make_pdf --list shows the names)\n");
        return 2;
    }
    // The PDF is built in memory first, so a bad name or argument exits with 2 before OUT.pdf is
    // touched.
    auto bytes = qm::fixtures::make_named(argv[1]);
    if (!bytes) {
        std::fprintf(stderr, "qm_make_pdf: unknown fixture or bad argument: %s\n", argv[1]);
        return 2;
    }
    if (auto ok = qm::fixtures::write_pdf(argv[2], *bytes); !ok) {
        std::fprintf(stderr, "qm_make_pdf: %s\n", ok.error().c_str());
        // Status 1 is kept for write failures; usage and fixture errors return 2.
        return 1;
    }
    return 0;
}
