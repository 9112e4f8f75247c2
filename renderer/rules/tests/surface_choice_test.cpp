// The back-end choice: first success wins, each failure before it is logged,
// all failing gives one error naming them all.
#include "qm/renderer/surface_choice.hpp"

#include <gtest/gtest.h>

#include <map>

using qm::renderer::choose_surface;
using qm::renderer::ProbeResult;
using qm::renderer::SurfaceKind;

namespace {

// The three texts differ, so a line or error that carries another candidate's message fails the
// comparison.
const std::string gl_fail = "Error creating OpenGL context: no display";
const std::string vk_fail = "QVulkanInstance::create() failed";
const std::string sw_fail = "no raster";

// One scenario: works scripts the probe's answers, and its size is also the number of probes
// expected.
struct ChoiceRow {
    const char* name;
    std::map<SurfaceKind, bool> works;  // a kind not listed must never be asked
    std::optional<SurfaceKind> chosen;
    std::vector<std::string> lines;
};

// Used by the probes of both tests; a kind that is neither opengl nor vulkan gets the software
// text.
std::string error_of(SurfaceKind k)
{
    return k == SurfaceKind::opengl ? gl_fail : k == SurfaceKind::vulkan ? vk_fail : sw_fail;
}

} // namespace

TEST(SurfaceChoice, FirstSuccessWinsAndEachEarlierFailureIsLogged)
{
    const std::string fall = " Falling back to the next surface candidate";
    // Each row lets the search go one candidate further than the row before. The fallback suffix
    // follows the opengl and vulkan failures, but not the software one, since nothing comes after
    // it.
    const std::vector<ChoiceRow> rows = {
        {"opengl works", {{SurfaceKind::opengl, true}}, SurfaceKind::opengl, {}},
        {"vulkan works",
         {{SurfaceKind::opengl, false}, {SurfaceKind::vulkan, true}},
         SurfaceKind::vulkan,
         {"Failed to initialize Skia opengl surface: " + gl_fail + " ." + fall}},
        {"software works",
         {{SurfaceKind::opengl, false}, {SurfaceKind::vulkan, false}, {SurfaceKind::software, true}},
         SurfaceKind::software,
         {"Failed to initialize Skia opengl surface: " + gl_fail + " ." + fall,
          "Failed to initialize Skia vulkan surface: " + vk_fail + " ." + fall}},
        {"all fail",
         {{SurfaceKind::opengl, false}, {SurfaceKind::vulkan, false}, {SurfaceKind::software, false}},
         std::nullopt,
         {"Failed to initialize Skia opengl surface: " + gl_fail + " ." + fall,
          "Failed to initialize Skia vulkan surface: " + vk_fail + " ." + fall,
          "Failed to initialize Skia software surface: " + sw_fail + " ."}},
    };
    for (const auto& row : rows) {
        // Fresh for each row, so probes from an earlier row do not count.
        std::vector<SurfaceKind> asked;
        const auto choice = choose_surface([&](SurfaceKind k) -> ProbeResult {
            asked.push_back(k);
            const auto it = row.works.find(k);
            // ADD_FAILURE records the error without ending the test. Returning success afterwards
            // stops the search, so the remaining checks and rows still run.
            if (it == row.works.end()) {
                ADD_FAILURE() << row.name << ": asked a candidate after the winner";
                return {};
            }
            // A default ProbeResult means success; a failure has to be returned as std::unexpected
            // with its text.
            if (it->second)
                return {};
            return std::unexpected(error_of(k));
        });
        EXPECT_EQ(choice.chosen, row.chosen) << row.name;
        EXPECT_EQ(choice.lines, row.lines) << row.name;
        // Catches a candidate skipped ahead of the winner: "vulkan works" lists two kinds, so two
        // probes must have been made.
        EXPECT_EQ(asked.size(), row.works.size()) << row.name;
        // The error is empty exactly when something was chosen, so failures before a winner show
        // up in lines only.
        EXPECT_EQ(choice.error.empty(), row.chosen.has_value()) << row.name;
    }
}

TEST(SurfaceChoice, AllFailedErrorListsEveryCandidateInOrder)
{
    // Every probe fails, so the search runs through the whole preference list, and the error must
    // keep that order with a comma between entries and none before the first.
    const auto choice = choose_surface([](SurfaceKind k) -> ProbeResult { return std::unexpected(error_of(k)); });
    EXPECT_EQ(choice.error, "Could not initialize any Skia surface. Tried opengl: " + gl_fail + ", vulkan: " + vk_fail +
                                ", software: " + sw_fail);
}
