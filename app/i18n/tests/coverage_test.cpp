// Every text the code hands to tr(), translation_lookup() (or a feature's
// lookup()/translated() shorthand for it) or the markup's qsTr()
// must have an English entry in the catalogue. Add the pair to
// app/i18n/catalogue/en.po when this test names a text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <unistd.h>

#include "qm/i18n/catalogue.hpp"

namespace fs = std::filesystem;

namespace {

// One literal in decoded form and the place where it starts, as "path:line".
struct Found {
    std::string text;
    std::string where;
};

// ASCII only, which is enough to tell whether a match is the tail of a longer identifier.
bool ident_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void skip_space(const std::string& s, size_t& i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
}

// Reads one or more adjacent string literals at s[i] ('"' or '\''); false when
// there is none (the argument is not a literal).
bool read_literal(const std::string& s, size_t& i, std::string& out, bool allow_concat)
{
    // With allow_concat (C++) only double quotes open a literal and adjacent ones are joined;
    // without it (markup) either quote does and a single literal is read.
    bool any = false;
    while (i < s.size() && (s[i] == '"' || (!allow_concat && s[i] == '\''))) {
        // Only the same quote closes the literal, so the other kind may stand inside it.
        char quote = s[i++];
        while (i < s.size() && s[i] != quote) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                char e = s[i + 1];
                // Decodes escapes as unquote_po_string does; otherwise a text with a line feed
                // would not equal its table key.
                out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                i += 2;
            } else {
                out.push_back(s[i++]);
            }
        }
        // An unterminated literal fails even though `out` may already hold part of it, so `out`
        // counts only when the result is true.
        if (i >= s.size())
            return false;
        ++i;
        any = true;
        if (!allow_concat)
            break;
        // Looks ahead with a copy, leaving i right behind the last literal when no other follows.
        size_t j = i;
        skip_space(s, j);
        if (j < s.size() && s[j] == '"')
            i = j;
        else
            break;
    }
    return any;
}

size_t line_of(const std::string& s, size_t pos)
{
    return 1 + static_cast<size_t>(std::count(s.begin(), s.begin() + static_cast<long>(pos), '\n'));
}

// Literal first arguments of `name(`; for translation_lookup the second argument.
void scan_calls(const std::string& src, const std::string& name, bool second_arg, bool cpp,
                const std::string& file, std::vector<Found>& out)
{
    // Resuming at p + 1 rather than behind the call also finds calls nested in its arguments.
    for (size_t p = src.find(name + "("); p != std::string::npos; p = src.find(name + "(", p + 1)) {
        // Rejects matches inside longer names and member calls: "str(" contains "tr(", and
        // "translation_lookup(" contains "lookup(". A qualified qm::i18n::tr( passes, since ':' is
        // neither.
        if (p > 0 && (ident_char(src[p - 1]) || src[p - 1] == '.'))
            continue;
        size_t i = p + name.size() + 1;
        if (second_arg) {
            // Skips the first argument up to its own comma. In `english_ui(), "..."` the
            // parentheses raise depth to 1 and bring it back to 0 before the comma ends the loop.
            // A ')' at depth 0 means there is no second argument.
            int depth = 0;
            while (i < src.size() && !(depth == 0 && (src[i] == ',' || src[i] == ')'))) {
                if (src[i] == '(') ++depth;
                if (src[i] == ')') --depth;
                ++i;
            }
            if (i >= src.size() || src[i] != ',')
                continue;
            ++i;
        }
        skip_space(src, i);
        std::string text;
        // Kept because read_literal moves i, and the report should name the line where the literal
        // begins.
        size_t at = i;
        // A call whose argument is no literal, such as tr(variable), is passed over without a
        // report.
        if (read_literal(src, i, text, cpp))
            out.push_back({text, file + ":" + std::to_string(line_of(src, at))});
    }
}

std::vector<Found> scan_tree(const fs::path& root)
{
    std::vector<Found> found;
    // The directory iterator would throw on a missing root.
    if (!fs::exists(root))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path& p = entry.path();
        // Relative to the root's parent, so places read like "app/x/b.cpp" and a "tests" folder
        // above the source tree does not exclude everything.
        const std::string rel = fs::relative(p, root.parent_path()).string();
        // Tests feed unknown texts on purpose.
        if (rel.find("/tests/") != std::string::npos)
            continue;
        const std::string ext = p.extension().string();
        const bool cpp = ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc";
        const bool qml = ext == ".qml" || ext == ".js" || ext == ".mjs";
        if (!cpp && !qml)
            continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string src = ss.str();
        if (qml) {
            scan_calls(src, "qsTr", false, false, rel, found);
        } else {
            scan_calls(src, "tr", false, true, rel, found);
            // Here and for translated() the language comes first and the text second.
            scan_calls(src, "translation_lookup", true, true, rel, found);
            scan_calls(src, "QT_TR_NOOP", false, true, rel, found);
            // The local shorthands some features keep for translation_lookup.
            scan_calls(src, "lookup", false, true, rel, found);
            scan_calls(src, "translated", true, true, rel, found);
        }
    }
    return found;
}

} // namespace

TEST(CatalogueCoverage, EveryTranslatedTextHasAnEnglishEntry)
{
    const char* src_dir = QM_SOURCE_DIR;
    const auto table = qm::i18n::parse_catalogue(qm::i18n::builtin_catalogue());

    std::vector<Found> found;
    for (const char* dir : {"app", "renderer"}) {
        auto part = scan_tree(fs::path(src_dir) / dir);
        found.insert(found.end(), part.begin(), part.end());
    }
    size_t missing = 0;
    for (const auto& f : found) {
        if (!table.contains(f.text)) {
            ++missing;
            // A non-fatal failure, so that one run names all the missing texts with their places.
            ADD_FAILURE() << f.where << ": no English entry for \"" << f.text
                          << "\" — add a msgid/msgstr pair to app/i18n/catalogue/en.po";
        }
    }
    EXPECT_EQ(missing, 0u);
    // Puts the number of scanned texts into the test report.
    RecordProperty("texts_checked", static_cast<int>(found.size()));
}

TEST(CatalogueCoverage, BuiltCatalogueMatchesTheSourceFile)
{
    // The embedded copy is regenerated whenever the file changes; a stale build
    // would let the coverage test pass against an old table.
    const char* path = QM_CATALOGUE;
    // Binary mode on purpose: the comparison is byte for byte, line endings included.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), std::string(qm::i18n::builtin_catalogue()));
}

TEST(CatalogueCoverage, ScannerFindsEveryKindOfCall)
{
    // The process id keeps parallel runs apart, and remove_all clears what an earlier run with the
    // same id may have left.
    const fs::path root = fs::temp_directory_path() / ("qm-i18n-scan-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "app" / "ui");
    fs::create_directories(root / "app" / "x" / "tests");
    // Each stream is a temporary that closes at the end of its statement, so the files are fully
    // written before the scan.
    std::ofstream(root / "app" / "ui" / "A.qml") << "Text { text: qsTr(\"Mở PDF\") + qsTr('Tối') }\n"
                                                    "Text { text: obj.qsTr(\"not a call\") }\n";
    // Holds four texts to find, one of them split over two lines, among three decoys: str(), a
    // variable as argument and a member lookup().
    std::ofstream(root / "app" / "x" / "b.cpp")
        << "auto a = qm::i18n::tr(\"Đã lưu → {}\", path);\n"
           "auto b = translation_lookup(english_ui(), \"Dùng Bút hoặc\\n\"\n  \"Khung để khoanh.\");\n"
           "auto c = str(\"ignored\"); auto d = tr(variable);\n"
           "auto e = lookup(\"không đọc được nháp\"); auto f = translated(english, \"Chưa có tệp\");\n"
           "auto g = table.lookup(\"not a call\");\n";
    std::ofstream(root / "app" / "x" / "tests" / "t.cpp") << "tr(\"only in tests\");\n";
    auto found = scan_tree(root / "app");
    std::vector<std::string> texts;
    for (const auto& f : found)
        texts.push_back(f.text);
    // Directory order is unspecified, so the texts are sorted. The order goes by bytes, which puts
    // "Đ", a multi-byte character, behind all the ASCII letters.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Chưa có tệp", "Dùng Bút hoặc\nKhung để khoanh.", "Mở PDF",
                                               "Tối", "không đọc được nháp", "Đã lưu → {}"}));
    fs::remove_all(root);
}
