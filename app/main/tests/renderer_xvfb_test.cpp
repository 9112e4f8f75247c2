// The windows' back end and the resize settle of the built program on a
// private X server (skipped where Xvfb or xdotool is missing): OpenGL over
// GLX, Vulkan when GLX is switched off, a back end named by the environment,
// a drag of the main or the presenter window's border made of 20 size changes
// in 300 ms, the two windows on one Vulkan device, and the adapter by name.
#include <gtest/gtest.h>
#include <qm/fixtures/driver_harness.hpp>
#include <qm/fixtures/xvfb.hpp>

#include <unistd.h>
#include <vulkan/vulkan.h>

#include <regex>
#include <string>
#include <vector>

using qm::fixtures::DriverHarness;
using qm::fixtures::count_of;
using qm::fixtures::Xvfb;

namespace {

std::map<std::string, std::string> on(const Xvfb& x, std::map<std::string, std::string> more = {})
{
    more["DISPLAY"] = x.display();
    more["QT_QPA_PLATFORM"] = "xcb";
    return more;
}

bool have_xdotool() { return ::access("/usr/bin/xdotool", X_OK) == 0; }

// Every "[resize-settle] ms=N" value in the text.
std::vector<long> settle_values(const std::string& text)
{
    static const std::regex line(R"(\[resize-settle\] ms=(\d+))");
    std::vector<long> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(std::stol((*it)[1]));
    return out;
}

// 20 sizes 15 ms apart, as one xdotool run (its own process start stays out of the 300 ms),
// of the window whose title matches `title`.
std::vector<std::string> drag_command(const std::string& title = "^Quillmere$")
{
    std::vector<std::string> args = {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", title};
    for (int i = 0; i < 20; ++i) {
        args.insert(args.end(), {"windowsize", "%1", std::to_string(1200 + 8 * i), std::to_string(760 + 4 * i)});
        args.insert(args.end(), {"sleep", "0.015"});
    }
    return args;
}

} // namespace

TEST(RendererXvfb, OpenGlIsChosenWithoutAFailure)
{
    Xvfb x;
    if (!x.ready())
        GTEST_SKIP() << x.why();
    DriverHarness h(QM_QUILLMERE_EXE, {}, on(x), false);
    ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on ", std::chrono::seconds(60))) << h.stderr_text();
    const std::string err = h.stderr_text();
    EXPECT_NE(err.find("[renderer] first frame on opengl t="), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed to initialize Skia"), std::string::npos) << err;
    // The chosen format was the share context's from the start: Qt has no
    // change of the default format to warn about.
    EXPECT_EQ(err.find("Setting a new default format"), std::string::npos) << err;
    // The start-up line is written at the swap, here on the render thread of
    // the threaded loop, and once.
    ASSERT_TRUE(h.wait_for_stderr("ms first frame", std::chrono::seconds(60))) << h.stderr_text();
    EXPECT_EQ(count_of(h.stderr_text(), "ms first frame"), 1u) << h.stderr_text();
}

TEST(RendererXvfb, WithoutGlxItIsVulkanAfterOneOpenGlLine)
{
    Xvfb x;
    if (!x.ready())
        GTEST_SKIP() << x.why();
    DriverHarness h(QM_QUILLMERE_EXE, {}, on(x, {{"QT_XCB_GL_INTEGRATION", "none"}}), false);
    ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on ", std::chrono::seconds(60))) << h.stderr_text();
    const std::string err = h.stderr_text();
    EXPECT_EQ(count_of(err, "Failed to initialize Skia "), 1u) << err;
    EXPECT_NE(err.find("Failed to initialize Skia opengl surface: "), std::string::npos) << err;
    EXPECT_NE(err.find("[renderer] first frame on vulkan t="), std::string::npos) << err;
}

TEST(RendererXvfb, ABackEndNamedByTheEnvironmentMakesNoChoice)
{
    Xvfb x;
    if (!x.ready())
        GTEST_SKIP() << x.why();
    DriverHarness h(QM_QUILLMERE_EXE, {}, on(x, {{"QSG_RHI_BACKEND", "opengl"}}), false);
    ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on opengl t=", std::chrono::seconds(60)))
        << h.stderr_text();
    EXPECT_EQ(h.stderr_text().find("Failed to initialize Skia"), std::string::npos) << h.stderr_text();
}

// Vulkan named by the environment while the Vulkan loader finds no driver:
// the window's back end fails after start-up. (Offscreen, Qt Quick would
// quietly draw in software instead: that platform offers no GPU API.)
TEST(RendererXvfb, AForcedBackEndThatFailsEndsTheProgramWithOne)
{
    Xvfb x;
    if (!x.ready())
        GTEST_SKIP() << x.why();
    DriverHarness h(QM_QUILLMERE_EXE, {},
                    on(x, {{"QSG_RHI_BACKEND", "vulkan"}, {"VK_ICD_FILENAMES", "/nonexistent/no_driver.json"}}),
                    false);
    const auto end = h.wait_exit(std::chrono::seconds(60));
    const std::string err = h.stderr_text();
    EXPECT_EQ(end.code, 1) << err;
    EXPECT_EQ(end.signal, 0) << err;
    EXPECT_NE(err.find("Could not initialize any Skia surface. Tried vulkan: "), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed to initialize Skia"), std::string::npos) << err;
    EXPECT_EQ(err.find("[renderer] first frame"), std::string::npos) << err;
}

TEST(RendererXvfb, ADragSettlesOnceAfterThePeriod)
{
    if (!have_xdotool())
        GTEST_SKIP() << "xdotool is not installed";
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        const char* kind;
        long at_least;  // 0: no line at all
    };
    const Row rows[] = {
        {"default", {}, "opengl", 150},
        {"400 ms", {{"QM_RESIZE_MS", "400"}}, "opengl", 400},
        {"off", {{"QM_RESIZE_MS", "0"}}, "opengl", 0},
        {"software", {{"QT_QUICK_BACKEND", "software"}}, "software", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Xvfb x;
        if (!x.ready())
            GTEST_SKIP() << x.why();
        DriverHarness h(QM_QUILLMERE_EXE, {}, on(x, row.env), false);
        ASSERT_TRUE(h.wait_for_stderr(std::string("[renderer] first frame on ") + row.kind, std::chrono::seconds(60)))
            << h.stderr_text();
        ASSERT_EQ(x.run(drag_command()), 0);
        // The settle ends at most period + 20 ms after the last change, plus a frame; then
        // the window shows another frame (a probe through a second, harmless size).
        if (row.at_least > 0) {
            ASSERT_TRUE(h.wait_for_stderr("[resize-settle] ms=", std::chrono::seconds(30))) << h.stderr_text();
        } else {
            // Nothing settles: a last resize is laid out at once; wait for the period it would have had.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        const auto values = settle_values(h.stderr_text());
        if (row.at_least == 0) {
            EXPECT_TRUE(values.empty()) << h.stderr_text();
            continue;
        }
        ASSERT_EQ(values.size(), 1u) << h.stderr_text();
        EXPECT_GE(values[0], row.at_least);
    }
}

// The presenter window settles on its own: a drag of its border while the
// main window keeps its size writes one line, after the period.
TEST(RendererXvfb, ADragOfThePresenterWindowSettlesOnceToo)
{
    if (!have_xdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Xvfb x;
    if (!x.ready())
        GTEST_SKIP() << x.why();
    DriverHarness h(QM_QUILLMERE_EXE, {}, on(x, {{"QM_TEST_PRESENTER", "1"}, {"QM_RESIZE_MS", "300"}}), false);
    ASSERT_TRUE(h.wait_for_stderr("[renderer] presenter first frame on opengl t=", std::chrono::seconds(60)))
        << h.stderr_text();
    // The presenter's title: "Quillmere — Trình chiếu".
    ASSERT_EQ(x.run(drag_command("^Quillmere .")), 0);
    ASSERT_TRUE(h.wait_for_stderr("[resize-settle] ms=", std::chrono::seconds(30))) << h.stderr_text();
    const auto values = settle_values(h.stderr_text());
    ASSERT_EQ(values.size(), 1u) << h.stderr_text();
    EXPECT_GE(values[0], 300);
}

namespace {

// The queues of the first graphics family of the first Vulkan adapter, as
// the driver of this machine offers them (0: no Vulkan here).
uint32_t graphics_queue_count()
{
    static const uint32_t queues = []() -> uint32_t {
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        VkInstance instance = VK_NULL_HANDLE;
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS)
            return 0;
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        uint32_t queues = 0;
        if (count > 0) {
            uint32_t families = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(devices[0], &families, nullptr);
            std::vector<VkQueueFamilyProperties> props(families);
            vkGetPhysicalDeviceQueueFamilyProperties(devices[0], &families, props.data());
            for (const auto& family : props)
                if (family.queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                    queues = family.queueCount;
                    break;
                }
        }
        // The instance is kept: destroying it unloads the driver, whose few
        // bytes kept for the process's life then show as leaks of a module gone.
        return queues;
    }();
    return queues;
}

// The device handle of a first-frame line that starts with `prefix`.
std::string device_of(const std::string& text, const std::string& prefix)
{
    const std::regex line(std::regex_replace(prefix, std::regex(R"([\[\]])"), R"(\$&)") +
                          R"(vulkan t=\d+ms device=(0x[0-9a-f]+))");
    std::smatch m;
    return std::regex_search(text, m, line) ? m[1].str() : std::string();
}

} // namespace

// The main and the presenter window on Vulkan: one device for both where
// each render thread can have a queue of its own (or, under the basic loop,
// where one thread submits for both), else the presenter on a device of its
// own with one line that says why. Mesa's software driver offers one queue.
TEST(RendererXvfb, BothWindowsOnVulkanShareOneDeviceWhereTheQueuesAllow)
{
    const uint32_t queues = graphics_queue_count();
    if (queues == 0)
        GTEST_SKIP() << "no Vulkan driver";
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
        bool one_thread;
    };
    const Row rows[] = {
        {"threaded loop", {}, false},
        {"basic loop", {{"QSG_RENDER_LOOP", "basic"}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Xvfb x;
        if (!x.ready())
            GTEST_SKIP() << x.why();
        auto env = row.env;
        env["QT_XCB_GL_INTEGRATION"] = "none";
        env["QM_TEST_PRESENTER"] = "1";
        DriverHarness h(QM_QUILLMERE_EXE, {}, on(x, env), false);
        ASSERT_TRUE(h.wait_for_stderr("[renderer] presenter first frame on ", std::chrono::seconds(60)))
            << h.stderr_text();
        const std::string err = h.stderr_text();
        const std::string main_device = device_of(err, "[renderer] first frame on ");
        const std::string presenter_device = device_of(err, "[renderer] presenter first frame on ");
        ASSERT_FALSE(main_device.empty()) << err;
        ASSERT_FALSE(presenter_device.empty()) << err;
        const std::string own = "The presenter window gets a Vulkan device of its own: ";
        if (row.one_thread || queues >= 2) {
            EXPECT_EQ(main_device, presenter_device) << err;
            EXPECT_EQ(count_of(err, "gets a Vulkan device of its own"), 0u) << err;
        } else {
            EXPECT_NE(main_device, presenter_device) << err;
            EXPECT_EQ(count_of(err, "gets a Vulkan device of its own"), 1u) << err;
            EXPECT_NE(err.find(own + "queue family 0 of the shared device has " + std::to_string(queues) + " queue"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(err.find("Failed to create device"), std::string::npos) << err;
    }
}

// QM_VK_ADAPTER_NAME picks the adapter by a part of its name in any letter
// case; a name no adapter has makes Vulkan fail over to software with the
// reason; a value that is not UTF-8 counts as unset.
TEST(RendererXvfb, TheVulkanAdapterIsChosenByName)
{
    if (graphics_queue_count() == 0)
        GTEST_SKIP() << "no Vulkan driver";
    struct Row {
        std::string value;
        const char* kind;
    };
    const Row rows[] = {
        {"LLVMpipe", "vulkan"},
        {"", "vulkan"},
        {"\xff", "vulkan"},
        {"no such adapter", "software"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        Xvfb x;
        if (!x.ready())
            GTEST_SKIP() << x.why();
        DriverHarness h(QM_QUILLMERE_EXE, {},
                        on(x, {{"QT_XCB_GL_INTEGRATION", "none"}, {"QM_VK_ADAPTER_NAME", row.value}}), false);
        ASSERT_TRUE(h.wait_for_stderr("[renderer] first frame on ", std::chrono::seconds(60))) << h.stderr_text();
        const std::string err = h.stderr_text();
        EXPECT_NE(err.find(std::string("[renderer] first frame on ") + row.kind + " t="), std::string::npos) << err;
        if (std::string(row.kind) == "software") {
            EXPECT_NE(err.find("Failed to initialize Skia vulkan surface: QM_VK_ADAPTER_NAME is set to \"" + row.value +
                               "\" but no matching adapter was found . Falling back to the next surface candidate"),
                      std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err.find("Failed to initialize Skia vulkan"), std::string::npos) << err;
        }
    }
}
