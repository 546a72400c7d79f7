// Accessors of the decoded items and the query helpers tests use.
#include "decoder.h"

namespace pxldump {

// Takes each number as one character, cut to its low 8 bits, so it suits values that hold text as
// bytes.
std::string Value::text() const {
  std::string out;
  out.reserve(numbers.size());
  for (double v : numbers) out += static_cast<char>(static_cast<uint8_t>(detail::toInteger(v)));
  return out;
}

int64_t Value::integer(size_t i) const { return detail::toInteger(number(i)); }

std::string Attribute::name() const {
  const char* text = attributeName(id);
  // An id without a known name still gets a readable label, for example "Attribute7".
  return text ? text : "Attribute" + std::to_string(id);
}

std::string Item::name() const {
  switch (kind) {
    case ItemKind::Uel: return "UEL";
    case ItemKind::Pjl: return "PJL";
    case ItemKind::EnterLanguage: return "ENTER LANGUAGE";
    case ItemKind::Header: return "HEADER";
    case ItemKind::Operator: {
      const char* text = operatorName(op);
      return text ? text : "Operator" + std::to_string(op);
    }
    case ItemKind::Command: {
      const char* text = splCommandName(command.opcode);
      return text ? text : "SPLCMD " + std::to_string(command.opcode);
    }
  }
  // The switch has no default, so a compiler can warn when a new kind is not handled; such a kind
  // would end up here with an empty name.
  return {};
}

// Returns the first match. Ids without a known name are not found, not even under the label that
// Attribute::name() makes for them.
const Attribute* Item::attribute(std::string_view wanted) const {
  for (const Attribute& a : attributes) {
    const char* text = attributeName(a.id);
    if (text && wanted == text) return &a;
  }
  return nullptr;
}

const Value* Item::value(std::string_view wanted) const {
  const Attribute* a = attribute(wanted);
  // Points into the item, so it is valid only as long as the item's attributes are left as they
  // are.
  return a ? &a->value : nullptr;
}

double Item::number(std::string_view wanted, double fallback) const {
  const Value* v = value(wanted);
  // The fallback covers a missing attribute as well as one with no numbers; of an array, the first
  // element is returned.
  return v && !v->numbers.empty() ? v->numbers[0] : fallback;
}

// An empty name selects all operators. The pointers lead into items, so the dump has to outlive
// them and must not change meanwhile.
std::vector<const Item*> Dump::operators(std::string_view wanted) const {
  std::vector<const Item*> out;
  for (const Item& item : items) {
    if (item.kind == ItemKind::Operator && (wanted.empty() || item.name() == wanted)) out.push_back(&item);
  }
  return out;
}

// Here an empty name is no wildcard, unlike in operators().
const Item* Dump::firstOperator(std::string_view wanted) const {
  for (const Item& item : items) {
    if (item.kind == ItemKind::Operator && item.name() == wanted) return &item;
  }
  return nullptr;
}

size_t Dump::countOperators(std::string_view wanted) const { return operators(wanted).size(); }

std::vector<std::string> Dump::operatorNames() const {
  std::vector<std::string> out;
  for (const Item* item : operators()) out.push_back(item->name());
  return out;
}

std::vector<const Item*> Dump::commands() const { return ofKind(ItemKind::Command); }

std::vector<const Item*> Dump::ofKind(ItemKind kind) const {
  std::vector<const Item*> out;
  for (const Item& item : items) {
    if (item.kind == kind) out.push_back(&item);
  }
  return out;
}

size_t Dump::countDiagnostics(std::string_view containing) const {
  size_t n = 0;
  for (const Diagnostic& d : diagnostics) {
    // A plain substring search that respects case; an empty text counts all diagnostics.
    if (containing.empty() || d.message.find(containing) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace pxldump
