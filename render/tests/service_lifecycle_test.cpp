#include "service_harness.hpp"

#include <chrono>
#include <fstream>
#include <thread>

using namespace qm::render;
using namespace qm::render::testing;
namespace fx = qm::fixtures;

namespace {

std::vector<std::string> thread_names() {
    std::vector<std::string> out;
    for (auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out.push_back(name);
    }
    return out;
}

std::size_t count_named(const std::string& name) {
    auto names = thread_names();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// A joined thread can still be listed for a moment: the join returns once the
// thread has let go of its stack, before the kernel removes its entry. So the
// count of threads gone is read once the entries are gone (or a long guard
// ends, which a test then reports).
std::size_t count_named_once_ended(const std::string& name) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t n = count_named(name);
    while (n != 0 && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        n = count_named(name);
    }
    return n;
}

}  // namespace

TEST(ServiceLifecycle, NamedThreadsRunUntilStopJoinsThem) {
    ServiceHarness h;
    h.start();
    // Both threads exist once the service answers.
    ASSERT_TRUE(h.open_and_wait(h.write_pdf("one.pdf", fx::pages(1))).result);
    EXPECT_EQ(count_named("pdfium-render"), 1u);
    EXPECT_EQ(count_named("pdfium-doc"), 1u);
    h.stop();
    EXPECT_EQ(count_named_once_ended("pdfium-render"), 0u);
    EXPECT_EQ(count_named_once_ended("pdfium-doc"), 0u);
    EXPECT_EQ(count_named_once_ended("thumb-prefetch"), 0u);
    h.stop();  // a second stop does nothing
}

TEST(ServiceLifecycle, ThreadsCarryTheirNamesWhenTheStartReturns) {
    ServiceHarness h;
    h.start();
    EXPECT_EQ(count_named("pdfium-render"), 1u);
    EXPECT_EQ(count_named("pdfium-doc"), 1u);
    h.stop();
}

TEST(ServiceLifecycle, RequestsAfterStopAreDroppedSilently) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("one.pdf", fx::pages(1));
    h.stop();
    h.open(path);
    h.request_page(0, 100, 100, placed_page_key(0, 0));
    EXPECT_EQ(current_generation(h.service), 1u);  // the id was still taken
    EXPECT_TRUE(h.recorder.all<event::DocumentOpened>().empty());
}

TEST(ServiceLifecycle, DroppingTheLastHandleEndsTheService) {
    Recorder recorder;
    TempDir dir;
    {
        RenderServiceOptions options;
        options.log = recorder.log_sink();
        options.thumb_cache = make_thumb_cache(dir.path());
        auto service = start_render_service(recorder.callback(), std::move(options));
        auto copy = service;
        send_open_document_request(copy, (dir.path() / "missing.pdf").string());
        ASSERT_TRUE(recorder.wait_count<event::DocumentOpened>(1));
    }
    EXPECT_EQ(count_named_once_ended("pdfium-render"), 0u);
    EXPECT_EQ(count_named_once_ended("pdfium-doc"), 0u);
}

TEST(ServiceLifecycle, WarmOpenPrefetchThreadsAreJoinedAtStop) {
    ServiceHarness h;
    h.start();
    const auto path = h.write_pdf("two.pdf", fx::pages(2));
    ASSERT_TRUE(h.open_and_wait(path).result);
    for (std::uint32_t p = 0; p < 2; ++p) h.request_thumbnail(p, 1);
    for (std::uint32_t p = 0; p < 2; ++p) ASSERT_TRUE(h.recorder.wait_page_image(thumbnail_key(p)));
    ASSERT_TRUE(h.wait_for_file(thumb_cache_meta_path(h.thumb_cache, document_signature(path))));
    ASSERT_TRUE(h.open_and_wait(path).result);
    h.stop();
    EXPECT_EQ(count_named_once_ended("thumb-prefetch"), 0u);
    EXPECT_EQ(count_named_once_ended("thumb-store"), 0u);
}
