#pragma once
// Makes the listing of one folder fail part-way, as a failing disk or a
// folder taken away under the reader does; the failure can be had whoever
// runs the tests, root included. Every listing of this test program goes
// through readdir (std::filesystem's too), which listing_fault.cpp wraps.
#include <filesystem>

namespace qm::buf::testing_support {

// The next `times` listings of `folder` fail with EIO after `entries` entries
// ("." and ".." count); the listings of other folders are untouched.
void fail_listing(const std::filesystem::path& folder, int entries, int times = 1);
// Listings that failed so far (for the test's own check that the fault ran).
int listing_failures();
// Back to plain listings.
void clear_listing_fault();

// Clears the fault when the test ends, whatever the test does.
struct ListingFault {
    ListingFault(const std::filesystem::path& folder, int entries, int times = 1)
    {
        fail_listing(folder, entries, times);
    }
    ~ListingFault() { clear_listing_fault(); }
    ListingFault(const ListingFault&) = delete;
    ListingFault& operator=(const ListingFault&) = delete;
};

} // namespace qm::buf::testing_support
