#include "ui_tools.hpp"

#include "qm/controls/rules.hpp"

#include <QDebug>
#include <QResource>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace qm::ui {

namespace {

struct Component {
    QStringView name;
    QStringView url;    // qrc:/…
    QStringView qmldir; // its module's
};

// Every component of every module of the UI, written by the build from the
// modules' file lists (cmake/QmUi.cmake), which also refuses a name in two
// modules.
constexpr Component components[] = {
#include "qm_ui_components.inc"
};

// A program or test links only the modules it uses: a component whose module
// is not in it does not exist there. Each module is looked for once.
bool module_linked(QStringView qmldir)
{
    static std::mutex mutex;
    static std::vector<std::pair<QStringView, bool>> seen;
    const std::lock_guard lock(mutex);
    for (const auto& [module, linked] : seen)
        if (module == qmldir)
            return linked;
    const bool linked = QResource(qmldir.toString()).isValid();
    seen.emplace_back(qmldir, linked);
    return linked;
}

} // namespace

QUrl find_component(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const auto row = std::ranges::find(components, QStringView(name), &Component::name);
    if (row == std::end(components) || !module_linked(row->qmldir))
        return {};
    // Every slot asks again for its component at start: each address is
    // parsed once and then shared.
    static std::mutex mutex;
    static std::array<QUrl, std::size(components)> urls;
    const std::lock_guard lock(mutex);
    QUrl& url = urls[static_cast<std::size_t>(row - std::begin(components))];
    if (url.isEmpty())
        url = QUrl(row->url.toString());
    return url;
}

QUrl UiTools::component_url(const QString& name) const { return find_component(name); }

bool UiTools::has_component(const QString& name) const { return !find_component(name).isEmpty(); }

double UiTools::round_half_away(double value) const { return std::round(value); }

QColor UiTools::pick(int mode, const QColor& light, const QColor& dark, const QColor& high_contrast) const {
    switch (controls::look_of(mode)) {
        case controls::Look::dark: return dark;
        case controls::Look::high_contrast: return high_contrast;
        case controls::Look::light: break;
    }
    return light;
}

QColor UiTools::alpha(const QColor& color, double opacity) const {
    const double f = std::clamp(opacity, 0.0, 1.0) * 255.0;
    const double whole = std::floor(f);
    QColor out = color;
    out.setAlpha(static_cast<int>(f - whole > 0.5 ? whole + 1 : whole));
    return out;
}

bool UiTools::same_color(const QColor& a, const QColor& b) const { return a.rgba() == b.rgba(); }

int UiTools::image_width(const QVariant& image) const {
    if (image.metaType() == QMetaType::fromType<QImage>()) return image.value<QImage>().width();
    return 0;
}

QImage UiTools::image_of(const QVariant& image) const {
    if (image.metaType() == QMetaType::fromType<QImage>()) return image.value<QImage>();
    return {};
}

void UiTools::debug_line(const QString& line) const { qDebug().noquote() << line; }

int UiTools::key_action(int key, const QString& text, bool escape_enabled, bool arrow_navigation) const {
    return static_cast<int>(controls::button_key_action(key, text, escape_enabled, arrow_navigation));
}
QString UiTools::caps_text(const QString& text) const { return controls::caps_text(text); }
double UiTools::caps_letter_spacing(const QString& text) const { return controls::caps_letter_spacing(text); }
double UiTools::shortcut_chip_width(double min_width, double text_width) const {
    return controls::shortcut_chip_width(min_width, text_width);
}

} // namespace qm::ui
