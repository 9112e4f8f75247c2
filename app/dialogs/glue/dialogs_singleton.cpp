/*
 * Presents the dialog rules, which are free functions on plain structs, as methods that take and
 * return Qt values. Texts are looked up by dialog kind and part name, and geometry comes back as
 * maps with named entries. The methods keep no state of their own: each call computes its answer
 * afresh from its arguments.
 */
#include "dialogs_singleton.hpp"

#include "qm/dialogs/rules.hpp"

#include <vector>

namespace qm::dialogs {

namespace {

// Finds one text by the name of its part. A misspelt or unknown part does not fail: it yields an
// empty string marked as not translated.
Text part_text(const QString& dialog_kind, const QString& part)
{
    // The header does not depend on the dialog kind, so it is answered before the kind's texts are
    // fetched.
    if (part == QLatin1String("header"))
        return recover_header();
    const KindTexts t = kind_texts(dialog_kind);
    if (part == QLatin1String("title"))
        return t.title;
    if (part == QLatin1String("message"))
        return t.message;
    if (part == QLatin1String("cancel"))
        return t.cancel;
    if (part == QLatin1String("discard"))
        return t.discard;
    if (part == QLatin1String("primary"))
        return t.primary;
    return {QString(), false};
}

QVariantMap rect_map(const Rect& r)
{
    return {{QStringLiteral("x"), r.x},
            {QStringLiteral("y"), r.y},
            {QStringLiteral("width"), r.width},
            {QStringLiteral("height"), r.height}};
}

// Converts by position, so the result has as many entries as the list. An entry that is not a
// number becomes 0 instead of being skipped, which keeps later entries in their places.
std::vector<double> reals(const QVariantList& list)
{
    std::vector<double> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QVariant& v : list)
        out.push_back(v.toDouble());
    return out;
}

}  // namespace

// The source text and its translated flag are fetched by two separate calls, so a caller must pass
// the same kind and part to both to get a matching pair.
QString DialogsSingleton::text_source(const QString& dialog_kind, const QString& part) const
{
    return part_text(dialog_kind, part).source;
}

bool DialogsSingleton::text_translated(const QString& dialog_kind, const QString& part) const
{
    return part_text(dialog_kind, part).translated;
}

// The namespace prefix is needed here and in the methods below that share a name with a rule.
// Without it the name would find the method itself, not the free function.
bool DialogsSingleton::is_recover(const QString& dialog_kind) const { return dialogs::is_recover(dialog_kind); }

bool DialogsSingleton::compact(const QString& dialog_kind, double window_height) const
{
    return dialogs::compact(dialog_kind, window_height);
}

bool DialogsSingleton::offers_discard(const QString& dialog_kind) const { return dialogs::offers_discard(dialog_kind); }

bool DialogsSingleton::in_open_layer(const QString& dialog_kind) const { return dialogs::in_open_layer(dialog_kind); }

QVariantMap DialogsSingleton::card_rect(const QString& dialog_kind, double window_width, double window_height) const
{
    return rect_map(dialogs::card_rect(dialog_kind, window_width, window_height));
}

QVariantMap DialogsSingleton::card_paddings(bool compact) const
{
    const Paddings p = dialogs::card_paddings(compact);
    return {{QStringLiteral("left"), p.left},       {QStringLiteral("right"), p.right},
            {QStringLiteral("top"), p.top},         {QStringLiteral("bottom"), p.bottom},
            {QStringLiteral("spacing"), p.spacing}, {QStringLiteral("inner_width"), p.inner_width}};
}

QVariantMap DialogsSingleton::card_column(bool compact, double title_height, double message_height) const
{
    const Column c = dialogs::card_column(compact, title_height, message_height);
    return {{QStringLiteral("title_y"), c.title_y},
            {QStringLiteral("title_height"), c.title_height},
            {QStringLiteral("message_y"), c.message_y},
            {QStringLiteral("message_height"), c.message_height},
            {QStringLiteral("row_y"), c.row_y}};
}

// Both lists are turned into plain numbers, and the cells come back in the order the rule gives
// them. Each carries only its x and width, since the row's height and y are settled elsewhere.
QVariantList DialogsSingleton::share_row(const QVariantList& preferred, const QVariantList& stretch, double total,
                                         double spacing) const
{
    const std::vector<double> p = reals(preferred);
    const std::vector<double> s = reals(stretch);
    QVariantList out;
    for (const Cell& c : dialogs::share_row(p, s, total, spacing))
        out.append(QVariantMap{{QStringLiteral("x"), c.x}, {QStringLiteral("width"), c.width}});
    return out;
}

QVariantMap DialogsSingleton::toast_rect(double window_width, double window_height) const
{
    return rect_map(dialogs::toast_rect(window_width, window_height));
}

QVariantMap DialogsSingleton::toast_text_cell(double natural_width) const
{
    const Cell c = dialogs::toast_text_cell(natural_width);
    return {{QStringLiteral("x"), c.x}, {QStringLiteral("width"), c.width}};
}

}  // namespace qm::dialogs
