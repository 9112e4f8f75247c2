/*
 * Keeps the language flag, builds the table and turns ids into finished texts. A lookup yields the
 * English text or falls back to the id, and tr() passes that result on to fill_placeholders.
 */
#include "qm/i18n/tr.hpp"

#include <mutex>

namespace qm::i18n {
namespace {
// Relaxed access is enough because the flag publishes no other data; the table's static
// initialisation does its own synchronising.
std::atomic<bool> g_english{false};
std::atomic<int> g_builds{0};
} // namespace

bool english_ui() { return g_english.load(std::memory_order_relaxed); }
void set_english_ui(bool english) { g_english.store(english, std::memory_order_relaxed); }

const TranslationTable& translation_table()
{
    static const TranslationTable table = [] {
        // Counted inside the initialiser, so the number reflects real builds and not calls.
        g_builds.fetch_add(1, std::memory_order_relaxed);
        return parse_catalogue(builtin_catalogue());
    }();
    return table;
}

int translation_table_builds() { return g_builds.load(std::memory_order_relaxed); }

std::string translation_lookup(bool english, std::string_view id)
{
    // The table is only built once someone actually asks for English.
    if (english) {
        const auto& table = translation_table();
        if (auto it = table.find(std::string(id)); it != table.end())
            return it->second;
    }
    return std::string(id);
}

std::string fill_placeholders(std::string_view text, const std::vector<std::string>& args)
{
    std::string out;
    out.reserve(text.size() + 16);
    size_t next = 0;
    size_t pos = 0;
    while (true) {
        size_t hole = text.find("{}", pos);
        if (hole == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, hole - pos));
        if (next < args.size())
            out.append(args[next++]);
        // The search goes on in `text`, not in `out`, so a "{}" inside an argument is copied as it
        // is and takes no further argument.
        pos = hole + 2;
    }
    return out;
}

} // namespace qm::i18n
