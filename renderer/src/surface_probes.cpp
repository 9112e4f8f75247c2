#include "qm/renderer/surface_probes.hpp"

#include "qm/renderer/vulkan_device.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QVulkanFunctions>
#include <QVulkanInstance>
#include <QWindow>

#include <fmt/format.h>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(qm_renderer_log, "qm.renderer", QtInfoMsg)

namespace qm::renderer {

namespace {

// RGBA 8888, depth 24, stencil 8, double buffer, swap interval 1; Qt's own
// choice of API and version.
QSurfaceFormat base_format()
{
    QSurfaceFormat format;
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    return format;
}

struct GlAttempt {
    const char* name;
    bool es;
    int major, minor;
};

// In the order the OpenGL probe tries them.
constexpr GlAttempt gl_attempts[] = {
    {"OpenGL ES 3.0", true, 3, 0}, {"OpenGL ES 2.0", true, 2, 0}, {"default OpenGL", false, 0, 0}};

QSurfaceFormat attempt_format(const GlAttempt& attempt)
{
    QSurfaceFormat format = base_format();
    if (attempt.es) {
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(attempt.major, attempt.minor);
    }
    return format;
}

bool same_context_kind(const QSurfaceFormat& a, const QSurfaceFormat& b)
{
    return a.renderableType() == b.renderableType() && a.version() == b.version() && a.profile() == b.profile();
}

} // namespace

void prepare_graphics_defaults(bool choice_follows)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The application makes the global share context in the default format.
    // When the choice follows, that is the OpenGL probe's first attempt: where
    // it works it wins, and becomes the default without a change of version or
    // profile, the change Qt warns about once that context exists (the
    // windows' contexts share with it).
    QSurfaceFormat::setDefaultFormat(choice_follows ? attempt_format(gl_attempts[0]) : base_format());
}

bool back_end_forced(const std::function<bool(std::string_view)>& is_set)
{
    return is_set("QSG_RHI_BACKEND") || is_set("QT_QUICK_BACKEND") || is_set("QMLSCENE_DEVICE");
}

namespace {

// Makes `format` the default. A global share context that could not be made
// in the old default (the first attempt failed) is made again in this one, so
// that the windows' contexts share with a context of their own kind; the
// default changes first, while that context is still invalid, which Qt
// accepts quietly.
void adopt_default_format(const QSurfaceFormat& format)
{
    // Already the default (the first attempt won): setting it again would
    // still draw Qt's warning once the share context exists.
    if (QSurfaceFormat::defaultFormat() == format)
        return;
    const bool same = same_context_kind(QSurfaceFormat::defaultFormat(), format);
    QSurfaceFormat::setDefaultFormat(format);
    QOpenGLContext* global = QOpenGLContext::globalShareContext();
    if (global && !global->isValid() && !same) {
        global->setFormat(format);
        global->create();
    }
}

ProbeResult probe_opengl(bool adopt_format)
{
    std::string last_error;
    for (const GlAttempt& attempt : gl_attempts) {
        const QSurfaceFormat format = attempt_format(attempt);
        QOpenGLContext context;
        context.setFormat(format);
        context.setShareContext(QOpenGLContext::globalShareContext());
        if (!context.create()) {
            last_error = fmt::format("the platform made no {} context", attempt.name);
            continue;
        }
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid())
            return std::unexpected(std::string(
                "Skia Renderer: Failed to make newly created OpenGL context current: no offscreen surface"));
        if (!context.makeCurrent(&surface))
            return std::unexpected(fmt::format(
                "Skia Renderer: Failed to make newly created OpenGL context current: {} context", attempt.name));
        const bool has_shader = context.getProcAddress("glCreateShader") != nullptr;
        context.doneCurrent();
        if (!has_shader)
            return std::unexpected(
                std::string("Failed to initialize OpenGL driver: Could not locate glCreateShader symbol"));
        if (adopt_format)
            adopt_default_format(format);
        return {};
    }
    return std::unexpected("Error creating OpenGL context: " + last_error);
}

ProbeResult probe_vulkan()
{
    QVulkanInstance instance;
    if (!instance.create()) {
        if (instance.errorCode() == VK_SUCCESS)  // the platform plugin offers no Vulkan
            return std::unexpected(std::string("QVulkanInstance::create() failed: no Vulkan on this platform"));
        return std::unexpected(fmt::format("QVulkanInstance::create() failed (VkResult {})",
                                           static_cast<int>(instance.errorCode())));
    }
    QVulkanFunctions* f = instance.functions();
    uint32_t count = 0;
    if (!f || f->vkEnumeratePhysicalDevices(instance.vkInstance(), &count, nullptr) != VK_SUCCESS || count == 0)
        return std::unexpected(std::string("no Vulkan physical device"));
    const VulkanOptions& options = vulkan_options();
    if (options.adapter_name) {
        // Named: some adapter that presents to a window of ours must match, as
        // the windows' device is made on it (vulkan_device.hpp).
        QWindow probe;
        probe.setSurfaceType(QSurface::VulkanSurface);
        probe.setVulkanInstance(&instance);
        probe.create();
        const AdapterList list = list_adapters(instance, probe);
        const std::string wanted = QString::fromStdString(*options.adapter_name).toLower().toStdString();
        if (!adapter_by_name(list.adapters, wanted))
            return std::unexpected(no_matching_adapter_error(*options.adapter_name));
    } else if (options.adapter_index) {
        // Qt Quick takes the adapter this variable names; one beyond the list is no adapter.
        const int index = *options.adapter_index;
        if (index < 0 || static_cast<uint32_t>(index) >= count)
            return std::unexpected(fmt::format("no Vulkan physical device {} (of {})", index, count));
    }
    return {};
}

QSGRendererInterface::GraphicsApi graphics_api(SurfaceKind kind)
{
    switch (kind) {
    case SurfaceKind::opengl:
        return QSGRendererInterface::OpenGL;
    case SurfaceKind::vulkan:
        return QSGRendererInterface::Vulkan;
    case SurfaceKind::software:
        break;
    }
    return QSGRendererInterface::Software;
}

std::optional<SurfaceKind> kind_of(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::OpenGL:
        return SurfaceKind::opengl;
    case QSGRendererInterface::Vulkan:
        return SurfaceKind::vulkan;
    case QSGRendererInterface::Software:
        return SurfaceKind::software;
    default:
        return std::nullopt;
    }
}

std::string api_name(QSGRendererInterface::GraphicsApi api)
{
    if (auto kind = kind_of(api))
        return std::string(surface_kind_name(*kind));
    return fmt::format("graphics API {}", static_cast<int>(api));
}

} // namespace

ProbeResult probe_surface(SurfaceKind kind, bool adopt_format)
{
    switch (kind) {
    case SurfaceKind::opengl:
        return probe_opengl(adopt_format);
    case SurfaceKind::vulkan:
        return probe_vulkan();
    case SurfaceKind::software:
        break;
    }
    return {};
}

std::optional<std::string> named_back_end_failure(std::string_view rhi_backend)
{
    std::optional<SurfaceKind> kind;
    if (rhi_backend == "opengl" || rhi_backend == "gl")
        kind = SurfaceKind::opengl;
    else if (rhi_backend == "vulkan")
        kind = SurfaceKind::vulkan;
    if (!kind)
        return std::nullopt;
    ProbeResult result = probe_surface(*kind, false);
    if (result)
        return std::nullopt;
    std::string text = no_surface_error({{*kind, result.error()}});
    qCInfo(qm_renderer_log).noquote() << QString::fromStdString(text);
    return text;
}

SurfaceChoice apply_surface_choice()
{
    SurfaceChoice choice = choose_surface([](SurfaceKind kind) { return probe_surface(kind); });
    for (const std::string& line : choice.lines)
        qCInfo(qm_renderer_log).noquote() << QString::fromStdString(line);
    if (choice.chosen)
        QQuickWindow::setGraphicsApi(graphics_api(*choice.chosen));
    return choice;
}

std::optional<SurfaceKind> window_surface_kind(const QQuickWindow& window)
{
    QSGRendererInterface* ri = window.rendererInterface();
    return ri ? kind_of(ri->graphicsApi()) : std::nullopt;
}

void watch_window_back_end(QQuickWindow& window, BackEndWatch watch)
{
    auto shared = std::make_shared<BackEndWatch>(std::move(watch));
    auto first = std::make_shared<std::atomic<bool>>(false);
    QPointer<QQuickWindow> weak(&window);
    // frameSwapped comes from the render thread in the threaded loop: the
    // context object makes the call queued to the UI thread there.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [shared, first, weak] {
        if (first->exchange(true) || !weak)
            return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              shared->start)
                            .count();
        const auto kind = window_surface_kind(*weak);
        std::string line = fmt::format("[renderer] {}first frame on {} t={}ms",
                                       shared->window.empty() ? std::string() : shared->window + " ",
                                       kind ? surface_kind_name(*kind) : std::string_view("unknown"), ms);
        // Which Vulkan device: windows that share one show the same handle.
        if (kind == SurfaceKind::vulkan)
            line += fmt::format(" device=0x{:x}", window_vulkan_device(*weak));
        shared->line(line);
    });
    QObject::connect(&window, &QQuickWindow::sceneGraphError, &window,
                     [shared, weak](QQuickWindow::SceneGraphError, const QString& message) {
                         const auto api = weak && weak->rendererInterface()
                                              ? weak->rendererInterface()->graphicsApi()
                                              : QQuickWindow::graphicsApi();
                         const std::string text = fmt::format("Could not initialize any Skia surface. Tried {}: {}",
                                                              api_name(api), message.toStdString());
                         qCInfo(qm_renderer_log).noquote() << QString::fromStdString(text);
                         shared->fail(text);
                     });
}

} // namespace qm::renderer
