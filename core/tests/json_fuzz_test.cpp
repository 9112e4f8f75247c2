/*
 * Feeds the project reader damaged and deeply nested texts and checks that it either refuses them
 * with a location or takes something that survives another write and read. mutate() damages one of
 * two reference texts; a refusal goes to ends_with_location(). An accepted record goes through
 * slides_from_record() and the writer, then is read back with and without page labels, and must
 * give equal slides.
 */
#include "core_fixtures.hpp"
#include "qm/core/project_json.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

using namespace qm::core;
using namespace qm::core::testing;

namespace {

// "... at line L column C" with decimal L and C.
bool ends_with_location(const std::string& text) {
    // The last match counts, since a message may itself quote text; 9 is the length of " at line "
    // and 8 that of " column ".
    auto at = text.rfind(" at line ");
    if (at == std::string::npos) return false;
    std::string rest = text.substr(at + 9);
    auto col = rest.find(" column ");
    if (col == std::string::npos || col == 0) return false;
    std::string line = rest.substr(0, col), column = rest.substr(col + 8);
    auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(line) && digits(column);
}

std::string mutate(std::string text, std::mt19937& rng) {
    static const std::string alphabet = "{}[]\",:0123456789.eE+-tfnul \n\\\x01\xc3\xa9\xff";
    int edits = 1 + static_cast<int>(rng() % 4);
    // Stopping at an empty text keeps the remainders below from dividing by zero: an erase takes
    // up to eight bytes and may leave nothing.
    for (int i = 0; i < edits && !text.empty(); ++i) {
        size_t at = rng() % text.size();
        char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 4) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        case 2: text.erase(at, 1 + rng() % 8); break;
        default: text.insert(at, text.substr(rng() % text.size(), rng() % 30)); break;
        }
    }
    return text;
}

} // namespace

TEST(ProjectJsonFuzz, DamagedTextsFailWithALocationOrReadBackSound) {
    std::mt19937 rng(424242);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        const char* base = round % 2 ? golden_record_form : golden_sorted_form;
        std::string text = mutate(base, rng);
        auto r = read_project_json(text);
        read_page_labels(text);  // must not crash whatever it decides
        if (!r) {
            EXPECT_TRUE(ends_with_location(r.error())) << r.error();
            continue;
        }
        ++accepted;
        // Whatever the reader takes, the writer writes back in a form the reader takes again.
        Project doc = slides_from_record(*r);
        // Built from doc rather than from r, because loading clamps values and it is the clamped
        // ones that must come back.
        ProjectIo again = build_project_record(doc, r->res_w, r->res_h, r->transition, r->ken_burns,
                                               r->page_aspects, r->source_name);
        auto written = write_project_json(again);
        ASSERT_TRUE(written);
        auto labelled = add_page_labels_to_json(*written, std::vector<PdfSource>{{"s", 1}});
        ASSERT_TRUE(labelled) << labelled.error();
        for (const std::string* t : {&*written, &*labelled}) {
            auto back = read_project_json(*t);
            ASSERT_TRUE(back) << back.error() << "\n" << text;
            EXPECT_TRUE(slides_equal(slides_from_record(*back).slides, doc.slides));
        }
    }
    // Without one accepted round the write-back half of the loop would have checked nothing.
    EXPECT_GT(accepted, 0);
}

TEST(ProjectJsonFuzz, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    for (const std::string open : {"[", "{\"a\":"}) {
        std::string deep;
        for (int i = 0; i < 200000; ++i) deep += open;
        auto r = read_project_json("{\"x\": " + deep);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().rfind("recursion limit exceeded at line 1", 0), 0u) << r.error();
        EXPECT_FALSE(read_page_labels(deep).has_value());
    }
    // 128 levels in all are accepted: the top object and 127 nested arrays.
    std::string ok = "{\"x\": " + std::string(127, '[') + std::string(127, ']') + "}";
    // The text is 6 + 127 + 127 + 1 = 261 bytes long, so an error at column 261 shows that reading
    // got through the nesting to the closing brace.
    auto r = read_project_json(ok);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "missing field `version` at line 1 column 261");
}
