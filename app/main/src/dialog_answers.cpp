#include "dialog_answers.hpp"

namespace qm::app {

DialogStep decide_dialog_answer(std::string_view kind, std::string_view answer, bool unsaved)
{
    if (answer == "close-request")
        return unsaved ? DialogStep::ask_close : DialogStep::quit_now;
    if (answer == "cancel")
        return DialogStep::clear;
    const bool save = answer == "save";
    const bool discard = answer == "discard";
    if (kind == "delete-slide" && (save || discard))
        return DialogStep::run_pending;
    if (kind == "open" && (save || discard))
        return save ? DialogStep::save_then_open : DialogStep::open_now;
    if (kind == "close" && (save || discard))
        return save ? DialogStep::save_then_quit : DialogStep::quit_now;
    // Kinds whose flows are not built yet only close their question, so it can never stay stuck.
    return DialogStep::clear;
}

} // namespace qm::app
