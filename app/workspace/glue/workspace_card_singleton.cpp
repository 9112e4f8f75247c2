// WorkspaceRules' part for the state card over an empty slide.
#include "workspace_singleton.hpp"

#include "qm/workspace/card.hpp"

namespace qm::workspace {

namespace {
// Script numbers arrive as double and the rules take float, so digits are lost: 0.1 becomes about
// 0.100000001, while whole numbers up to 16777216 stay exact.
float f(double v) { return static_cast<float>(v); }
// The text is converted to UTF-8, so a character outside ASCII takes several bytes.
std::string bytes(const QString& s) { return s.toStdString(); }
}  // namespace

int WorkspaceSingleton::state_class(const QString& status) const {
  // The qualifier is needed here and in the methods below that share a name with their rule:
  // unqualified, the name would find the member itself first. The cast hands the markup a plain
  // number.
  return static_cast<int>(workspace::state_class(bytes(status)));
}

bool WorkspaceSingleton::failed_open(const QString& status) const { return workspace::failed_open(bytes(status)); }
int WorkspaceSingleton::hint_index(const QString& status) const { return workspace::hint_index(bytes(status)); }

bool WorkspaceSingleton::no_document(const QString& status) const { return workspace::no_document(bytes(status)); }

QVariantMap WorkspaceSingleton::card_children(const QString& status, double view_height, int page_rows,
                                              double card_y) const {
  // The rule is evaluated once and its result copied into a map, since markup reads fields by key.
  // The keys are thus part of the interface: a renamed one reads as undefined in a binding, with
  // no compile error.
  const CardChildren c = workspace::card_children(bytes(status), f(view_height), page_rows, f(card_y));
  return {{QStringLiteral("safe_label"), c.safe_label},   {QStringLiteral("icon"), c.icon},
          {QStringLiteral("hint"), c.hint},               {QStringLiteral("mode_switch"), c.mode_switch},
          {QStringLiteral("open_button"), c.open_button}, {QStringLiteral("first_page"), c.first_page}};
}

QVariantMap WorkspaceSingleton::card_geometry(double view_width, double view_height, double content_height) const {
  // All values come from one call with the same three sizes, so position, size and dashes agree
  // with each other. A change of any size needs a new call, as the map is a copy.
  const CardGeometry g = workspace::card_geometry(f(view_width), f(view_height), f(content_height));
  return {{QStringLiteral("content_width"), g.content_width}, {QStringLiteral("content_x"), g.content_x},
          {QStringLiteral("content_y"), g.content_y},         {QStringLiteral("card_x"), g.card_x},
          {QStringLiteral("card_y"), g.card_y},               {QStringLiteral("card_width"), g.card_width},
          {QStringLiteral("card_height"), g.card_height},     {QStringLiteral("dash_count_x"), g.dash_count_x},
          {QStringLiteral("dash_count_y"), g.dash_count_y},   {QStringLiteral("dash_step_x"), g.dash_step_x},
          {QStringLiteral("dash_step_y"), g.dash_step_y},     {QStringLiteral("title_size"), g.title_size}};
}

double WorkspaceSingleton::card_open_gap(double view_height) const { return workspace::open_gap(f(view_height)); }

double WorkspaceSingleton::card_first_page_gap(double view_height) const {
  return workspace::first_page_gap(f(view_height));
}

double WorkspaceSingleton::centred_x(double container, double width) const {
  return workspace::centred_x(f(container), f(width));
}

// The index stays a whole number; only the step is narrowed to float.
double WorkspaceSingleton::dash_offset(int index, double step) const { return workspace::dash_offset(index, f(step)); }

QVariantMap WorkspaceSingleton::safe_label(const QString& pattern, double view_width, double view_height,
                                           int output_width, int output_height) const {
  // The view's size is narrowed to float while the output's stays in whole numbers. The one result
  // gives both the place and the text, so the label's words match where it lies.
  const SafeLabel l = workspace::safe_label(f(view_width), f(view_height), output_width, output_height);
  return {{QStringLiteral("x"), l.x},
          {QStringLiteral("y"), l.y},
          {QStringLiteral("text"), QString::fromStdString(safe_label_text(bytes(pattern), l))}};
}

QVariantList WorkspaceSingleton::fan_cards() const {
  QVariantList cards;
  // The list always has three entries, and an entry's index is its position: 0, 1, then 2. The
  // order must stay if the markup stacks the cards by index.
  for (int position = 0; position < 3; ++position) {
    const FanCard c = fan_card(position);
    cards.append(QVariantMap{{QStringLiteral("offset"), c.offset},
                             {QStringLiteral("page"), c.page},
                             {QStringLiteral("rotation"), c.rotation}});
  }
  return cards;
}

bool WorkspaceSingleton::fan_card_shown(int page_rows, int page) const {
  // Asks by page, the value a card carries under that key, and not by its place in the list.
  return workspace::fan_card_shown(page_rows, page);
}

int WorkspaceSingleton::fan_card_row(int page_rows, int page) const { return workspace::fan_card_row(page_rows, page); }

}  // namespace qm::workspace
