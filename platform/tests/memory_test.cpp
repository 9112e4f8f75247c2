/*
 * Checks the memory helpers: parsing of meminfo and cgroup text, the yes-or-no answer for large
 * allocations, and the scope that turns huge pages off. The parsers take plain strings, so their
 * cases need no particular machine. An installed probe stays in force for later calls, so the test
 * that replaces it ends by installing an empty one, after which real memory is read again.
 */
#include "qm/platform/memory.hpp"

#include <gtest/gtest.h>

using namespace qm::platform;

TEST(Memory, MemAvailableIsReadInBytes) {
    const char* info = "MemTotal:       16318412 kB\nMemFree:  1 kB\nMemAvailable:    9000 kB\nBuffers: 2 kB\n";
    EXPECT_EQ(parse_mem_available(info), std::optional<uint64_t>(9000u * 1024u));
    EXPECT_EQ(parse_mem_available("MemTotal: 5 kB\n"), std::nullopt);
    EXPECT_EQ(parse_mem_available("MemAvailable: lots kB\n"), std::nullopt);
}

TEST(Memory, CgroupHeadroomIsLimitMinusUse) {
    EXPECT_EQ(cgroup_headroom("1000\n", "400\n"), std::optional<uint64_t>(600));
    // Use above the limit gives 0 instead of wrapping: 100 - 400 in unsigned arithmetic would look
    // like enormous headroom.
    EXPECT_EQ(cgroup_headroom("100", "400"), std::optional<uint64_t>(0));
    EXPECT_EQ(cgroup_headroom("max\n", "400\n"), std::nullopt);
}

TEST(Memory, InstalledProbeDecidesLargeBuffersOnly) {
    install_memory_probe([] { return std::optional<uint64_t>(64u << 20); });
    // The bound is inclusive: with 67,108,864 bytes available, a request of exactly that size fits
    // and one byte more does not.
    EXPECT_TRUE(allocation_fits(64u << 20));
    EXPECT_FALSE(allocation_fits((64u << 20) + 1));
    install_memory_probe([] { return std::optional<uint64_t>(0); });
    EXPECT_TRUE(allocation_fits(1024));  // small buffers are never refused
    EXPECT_FALSE(allocation_fits(k_checked_allocation_bytes));
    install_memory_probe([] { return std::nullopt; });
    EXPECT_TRUE(allocation_fits(uint64_t{1} << 40));  // unknown: allowed
    install_memory_probe({});
    EXPECT_TRUE(available_memory().has_value());  // this machine has /proc/meminfo
}

TEST(Memory, HugePagesAreOffWhileAScopeLivesAndBackAfter) {
    if (!huge_pages_allowed()) GTEST_SKIP() << "this process was started with huge pages off";
    {
        HugePagesOff off;
        EXPECT_FALSE(huge_pages_allowed());
        {
            HugePagesOff nested;  // already off: leaves it to the outer one
            EXPECT_FALSE(huge_pages_allowed());
        }
        EXPECT_FALSE(huge_pages_allowed());
    }
    EXPECT_TRUE(huge_pages_allowed());
}

