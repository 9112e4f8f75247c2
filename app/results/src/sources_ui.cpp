/*
 * Feeds the window its lists and texts about the source documents: the source names, which pages
 * the current slide uses, and the title and shape of the previewed page. A change of previewed
 * page also discards what was asked for and shown for the page before, then signals for a new
 * render.
 */
#include "qm/results/sources_ui.hpp"

#include "qm/core/model.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

namespace qm::results {

void build_source_rows(const UiTarget& ui)
{
    QVariantList names;
    // With no sources the list is set empty, which clears earlier names.
    if (auto sources = pdf::sources_get())
        for (const auto& s : *sources)
            names.append(QString::fromStdString(s.text));
    ui.bridge->source_rows()->set_values(names);
}

// Gives one flag per page, 0 or 1 however often the page is placed: five pages with items on 1, 3
// and 1 give 0 1 0 1 0. Without a project or a valid current slide all stay 0, and items beyond
// the page count are skipped.
std::vector<int> used_page_flags(std::int64_t page_count, const core::Project* project, std::int64_t current)
{
    std::vector<int> flags(static_cast<std::size_t>(std::max<std::int64_t>(page_count, 0)), 0);
    if (!project || current < 0 || static_cast<std::uint64_t>(current) >= project->slides.size())
        return flags;
    for (const auto& placed : project->slides[static_cast<std::size_t>(current)].items)
        if (placed.page < flags.size())
            flags[placed.page] = 1;
    return flags;
}

void mark_used_source_pages(const UiTarget& ui, const ResultsState& state)
{
    const core::Project* project = state.editing.project ? state.editing.project() : nullptr;
    const auto flags = used_page_flags(ui.bridge->page_count(), project, ui.nav ? ui.nav->current_slide() : 0);
    std::vector<QVariant> values;
    values.reserve(flags.size());
    for (int f : flags)
        values.emplace_back(f);
    ui.bridge->page_use_counts()->take_values(std::move(values));
}

// The page counts from 0 and is shown from 1. Null pointers mean the page has no row to read, and
// an empty title leaves just the code.
std::string preview_page_title(std::int64_t page, const std::string* code, const std::string* title)
{
    const std::int64_t n = page + 1;
    if (!code || !title)
        return i18n::tr("Trang PDF {}", n);
    if (title->empty())
        return i18n::tr("Trang {} · {}", n, *code);
    return i18n::tr("Trang {} · {} {}", n, *code, *title);
}

void handle_page_labels(const UiTarget& ui, ResultsState& state, int page)
{
    auto& bridge = *ui.bridge;
    const QVariant aspect = page >= 0 ? bridge.page_aspects()->get(page) : QVariant();
    bridge.set_page_aspect(aspect.isValid() ? aspect.toDouble() : 1.414);

    const ui::RowModel* rows = bridge.pdf_page_rows();
    std::string title;
    // Rows are made in turns, so a page of a large document may not have its row yet and then gets
    // the plain numbered title.
    if (state.has_page_rows && page >= 0 && page < rows->count()) {
        const std::string code = rows->value(page, QStringLiteral("code")).toString().toStdString();
        const std::string name = rows->value(page, QStringLiteral("title")).toString().toStdString();
        title = preview_page_title(page, &code, &name);
    } else {
        title = preview_page_title(page, nullptr, nullptr);
    }
    bridge.set_preview_title(QString::fromStdString(title));

    // Images asked for the previous page are dropped when they arrive.
    ++state.preview_page_seq;
    // Without this, the same page at the same width would count as already asked for, and the
    // image emptied below would stay empty.
    state.last_preview_request.reset();
    bridge.set_preview_image(QImage());
    bridge.set_preview_region_image(QImage());
    // Comes last, so that a directly connected handler finds the sequence raised and the old
    // pictures gone.
    Q_EMIT bridge.request_preview_render();
}

} // namespace qm::results
