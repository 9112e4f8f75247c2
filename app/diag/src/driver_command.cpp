/*
 * Turns the bytes of a driver command into a DriverCommand and a DriverRecord into the JSON reply,
 * and decides whether a folder may hold commands. The driver runs the folder check at its start
 * and again before each step; a step then parses the command, carries it out and writes the text
 * built from a freshly read record. Input that cannot be parsed gives no command, while a field of
 * the wrong type is passed over and the rest still counts. The functions keep no state between
 * calls.
 */
#include "qm/diag/driver.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::diag {

// One pass that counts open brackets outside strings, so the depth is known before the parser
// builds anything. With limit 2, "[[1]]" passes and "[[[" stops at its third bracket, while
// {"a":"[[["} only reaches depth 1. Bracket kinds are not matched against each other; the parser
// rejects such text afterwards.
bool nesting_within(std::string_view text, int limit)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

namespace {

// A value that fits is kept and a larger one wraps: 4294967297 becomes 1 and -1 stays -1.
// Fractions, other types and integers from 2^63 up give 0. The parser stores non-negative integers
// as unsigned, hence the two branches.
int32_t index_of(const nlohmann::json& v)
{
    // Only integers of the signed 64-bit range count; they reach callbacks truncated to 32 bits.
    if (v.is_number_integer() && !v.is_number_unsigned())
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.get<int64_t>())));
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int32_t>(static_cast<uint32_t>(u));
    }
    return 0;
}

} // namespace

// No value means "try again": driver_step leaves the file for its next poll, so a half-written
// command gets another chance. A returned command, even a default one, makes it remove the file.
std::optional<DriverCommand> parse_command(std::string_view bytes)
{
    if (bytes.size() > max_command_bytes || !nesting_within(bytes, max_command_depth))
        return std::nullopt;
    // The false turns exceptions off; a syntax error comes back as a discarded value.
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    DriverCommand cmd;
    // Valid JSON of another kind, such as [1], is a command with nothing set, so it is consumed
    // rather than polled again.
    if (!json.is_object())
        return cmd;
    if (auto it = json.find("act"); it != json.end() && it->is_string()) {
        const auto& act = it->get_ref<const std::string&>();
        // The action words carry_out knows run from 3 bytes ("nav") to 7 ("pointer"); a longer new
        // word needs this range widened, or act keeps its default.
        if (act.size() >= 3 && act.size() <= 7)
            cmd.act = act;
    }
    if (auto it = json.find("idx"); it != json.end())
        cmd.idx = index_of(*it);
    if (auto it = json.find("op"); it != json.end() && it->is_string())
        cmd.op = it->get<std::string>();
    // x and y are taken separately and stay unset when missing; carry_out sends no pointer or
    // wheel event unless it has both.
    if (auto it = json.find("x"); it != json.end() && it->is_number())
        cmd.x = static_cast<float>(it->get<double>());
    if (auto it = json.find("y"); it != json.end() && it->is_number())
        cmd.y = static_cast<float>(it->get<double>());
    if (auto it = json.find("right"); it != json.end() && it->is_boolean())
        cmd.right = it->get<bool>();
    return cmd;
}

std::expected<void, std::string> check_command_folder(const std::filesystem::path& folder)
{
    // The folder decides what the program does, so only a private one of ours is taken.
    struct stat st{};
    // lstat looks at the entry itself, so a symbolic link to a directory is not taken as one.
    if (::lstat(folder.c_str(), &st) != 0)
        return std::unexpected(fmt::format("{}: {}", folder.string(), std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(fmt::format("{}: not a directory", folder.string()));
    if (st.st_uid != ::geteuid())
        return std::unexpected(fmt::format("{}: owned by another user", folder.string()));
    // Only write permission for group and others matters: mode 0755 passes, 0775 is refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(fmt::format("{}: writable by others", folder.string()));
    return {};
}

namespace {

// The float is widened exactly, so 0.1f is written as 0.10000000149011612; NaN and infinities come
// out as null.
nlohmann::json num(float v) { return static_cast<double>(v); }

nlohmann::json rgb(const core::Rgb& c) { return nlohmann::json::array({num(c.r), num(c.g), num(c.b)}); }

nlohmann::json item_json(const core::PlacedPage& p)
{
    return {
        {"id", p.id},
        {"page", p.page},
        {"x", num(p.x)},
        {"y", num(p.y)},
        {"w", num(p.w)},
        {"aspect", num(p.aspect)},
        {"crop", {{"left", num(p.crop.left)}, {"right", num(p.crop.right)}, {"top", num(p.crop.top)},
                  {"bottom", num(p.crop.bottom)}}},
        {"z", p.z},
    };
}

nlohmann::json mark_json(const core::Mark& m)
{
    const std::string_view name = core::tool_kind_name(m.kind);
    auto pts = nlohmann::json::array();
    for (const auto& p : m.pts)
        pts.push_back(nlohmann::json::array({num(p.x), num(p.y)}));
    return {
        {"id", m.id},
        {"kind", name.empty() ? std::string("Select") : std::string(name)},
        {"pts", std::move(pts)},
        {"color", rgb(m.color)},
        {"width", num(m.width)},
        {"opacity", num(m.opacity)},
        {"fill", m.fill},
        {"fill_color", rgb(m.fill_color)},
        {"dash", m.dash},
        {"arrows", m.arrows},
        {"radius", num(m.radius)},
        {"font_size", num(m.font_size)},
        {"bold", m.bold},
        {"text", m.text},
    };
}

// An unset number becomes null, which keeps its key in the record.
nlohmann::json optional_number(const std::optional<double>& v)
{
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

} // namespace

std::string record_json(const DriverRecord& r)
{
    auto slides = nlohmann::json::array();
    for (const auto& slide : r.project.slides) {
        auto items = nlohmann::json::array();
        for (const auto& p : slide.items)
            items.push_back(item_json(p));
        auto marks = nlohmann::json::array();
        for (const auto& m : slide.marks)
            marks.push_back(mark_json(m));
        slides.push_back({{"items", std::move(items)}, {"marks", std::move(marks)}});
    }
    // null means the sources are unset; a list with no entries is written as [].
    nlohmann::json sources = nullptr;
    if (r.sources) {
        sources = nlohmann::json::array();
        for (const auto& s : *r.sources)
            sources.push_back(nlohmann::json::array({s.text, s.page_count}));
    }
    // A closed presenter is written as "open": false alone. When it is open the whole object is
    // replaced below, which is why "open" is repeated there.
    nlohmann::json presenter = {{"open", r.presenter.open}};
    if (r.presenter.open) {
        const auto& pr = r.presenter;
        presenter = {{"counter", pr.counter},
                     {"current_size", nlohmann::json::array({pr.current_size[0], pr.current_size[1]})},
                     {"full_screen", pr.full_screen},
                     {"has_next", pr.has_next},
                     {"height", pr.height},
                     {"next_size", nlohmann::json::array({pr.next_size[0], pr.next_size[1]})},
                     {"open", true},
                     {"width", pr.width},
                     {"x", pr.x},
                     {"y", pr.y}};
    }
    // nlohmann's object keeps its members sorted by name, which is the order wanted.
    const nlohmann::json out = {
        {"busy", r.busy},
        {"complete", r.complete},
        {"confirm", r.confirm},
        {"cur", r.cur},
        {"drag_source", r.drag_source},
        {"drop_slot", r.drop_slot},
        {"footer_y", optional_number(r.footer_y)},
        {"full_screen", r.full_screen},
        {"height", optional_number(r.height)},
        {"mark_selected", r.mark_selected},
        {"pages", r.pages},
        {"pictures", r.pictures},
        {"presenter", std::move(presenter)},
        {"presenting", r.presenting},
        {"project", {{"next_id", r.project.next_id}, {"slides", std::move(slides)}}},
        {"sources", std::move(sources)},
        {"stage", nlohmann::json::array({num(r.stage[0]), num(r.stage[1]), num(r.stage[2]), num(r.stage[3])})},
        {"status", r.status},
        {"tab_menu", r.tab_menu},
        {"tool", r.tool},
        {"version", r.version},
        {"width", optional_number(r.width)},
    };
    // Text that is not UTF-8 (a mark's text, a source name) is written with U+FFFD, never dropped.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace qm::diag
