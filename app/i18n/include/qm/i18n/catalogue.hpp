#pragma once
// The message catalogue (gettext PO text, Vietnamese id → English) and its parser.
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::i18n {

using TranslationTable = std::unordered_map<std::string, std::string>;

// The catalogue text built into the program.
std::string_view builtin_catalogue();

// Decodes one quoted PO string ("a\"b\n" → a"b + line feed); anything not
// properly quoted decodes as empty.
std::string unquote_po_string(std::string_view quoted);

// Builds the table from PO text. Entries with an empty id or an empty text are
// left out; a repeated id replaces the earlier text.
TranslationTable parse_catalogue(std::string_view po_text);

} // namespace qm::i18n
