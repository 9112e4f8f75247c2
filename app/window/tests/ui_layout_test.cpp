// The layout of the UI's QML modules, read from the source tree: every .qml
// file of a feature folder imports only modules below its own (Window ->
// features -> Controls -> Bridge and Renderer), never a sideways feature, and
// component names are unique across modules (components are found by name).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Level of a module of ours: 0 bridge and renderer, 1 controls, 2 a feature,
// 3 the window.
int level_of(const std::string& uri)
{
    if (uri == "Quillmere.Bridge" || uri == "Quillmere.Renderer")
        return 0;
    if (uri == "Quillmere.Controls")
        return 1;
    if (uri == "Quillmere.Window")
        return 3;
    return 2;
}

// Whether markup of module `from` may import `to`: anything outside our own
// modules (the toolkit's), its own module, or one of a lower level.
bool import_allowed(const std::string& from, const std::string& to)
{
    if (to.rfind("Quillmere.", 0) != 0)
        return true;
    if (to == from)
        return true;
    return level_of(to) < level_of(from);
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The URI a feature folder's CMakeLists.txt gives its QML module, if any.
std::optional<std::string> module_uri(const fs::path& folder)
{
    static const std::regex call(R"(qm_ui_module\(\s*[A-Za-z0-9_]+\s+URI\s+([A-Za-z0-9_.]+))");
    std::smatch m;
    const std::string text = slurp(folder / "CMakeLists.txt");
    if (std::regex_search(text, m, call))
        return m[1].str();
    return std::nullopt;
}

std::vector<std::string> imports_of(const std::string& markup)
{
    static const std::regex line(R"((?:^|\n)\s*import\s+([A-Za-z0-9_.]+))");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(markup.begin(), markup.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

struct Markup {
    fs::path file;
    std::string uri;
};

std::vector<Markup> all_markup()
{
    std::vector<Markup> out;
    const fs::path app = fs::path(QM_SOURCE_DIR) / "app";
    for (const auto& entry : fs::directory_iterator(app)) {
        const fs::path qml = entry.path() / "qml";
        if (!fs::is_directory(qml))
            continue;
        const auto uri = module_uri(entry.path());
        EXPECT_TRUE(uri) << entry.path() << " holds markup but declares no QML module";
        if (!uri)
            continue;
        for (const auto& file : fs::recursive_directory_iterator(qml))
            if (file.path().extension() == ".qml")
                out.push_back({file.path(), *uri});
    }
    return out;
}

TEST(UiLayout, ImportRuleTable)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"Quillmere.Window", "Quillmere.Toolbar", true},
        {"Quillmere.Window", "Quillmere.Controls", true},
        {"Quillmere.Window", "Quillmere.Window", true},
        {"Quillmere.Toolbar", "Quillmere.Controls", true},
        {"Quillmere.Toolbar", "Quillmere.Bridge", true},
        {"Quillmere.Toolbar", "Quillmere.Renderer", true},
        {"Quillmere.Toolbar", "Quillmere.Toolbar", true},
        {"Quillmere.Toolbar", "QtQuick", true},
        {"Quillmere.Toolbar", "Quillmere.TopBar", false},   // sideways
        {"Quillmere.Toolbar", "Quillmere.Window", false},   // upward
        {"Quillmere.Controls", "Quillmere.Menus", false},   // upward
        {"Quillmere.Controls", "Quillmere.Window", false},
        {"Quillmere.Controls", "Quillmere.Bridge", true},
        {"Quillmere.Bridge", "Quillmere.Controls", false},
        {"Quillmere.SlideStrip", "Quillmere.PageTools", false}, // a new feature is a feature
    };
    for (const Case& c : cases)
        EXPECT_EQ(import_allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(UiLayout, ImportsRunDownward)
{
    const auto markup = all_markup();
    ASSERT_GT(markup.size(), 100u); // the tree's markup was found
    std::set<std::string> modules;
    for (const Markup& m : markup) {
        modules.insert(m.uri);
        for (const std::string& to : imports_of(slurp(m.file)))
            EXPECT_TRUE(import_allowed(m.uri, to)) << m.file.string() << " (" << m.uri << ") imports " << to;
    }
    for (const char* uri : {"Quillmere.Controls", "Quillmere.Window", "Quillmere.Toolbar", "Quillmere.TopBar",
                            "Quillmere.Workspace", "Quillmere.Dialogs", "Quillmere.Menus"})
        EXPECT_TRUE(modules.count(uri)) << uri;
}

TEST(UiLayout, ComponentNamesAreUniqueAcrossModules)
{
    std::map<std::string, std::vector<std::string>> where;
    for (const Markup& m : all_markup())
        where[m.file.stem().string()].push_back(m.file.string());
    for (const auto& [name, files] : where)
        EXPECT_EQ(files.size(), 1u) << name << " is in " << files.size() << " places, first " << files.front();
}

TEST(UiLayout, AppUiHoldsNoFeatures)
{
    EXPECT_FALSE(fs::exists(fs::path(QM_SOURCE_DIR) / "app" / "ui"));
}

} // namespace
