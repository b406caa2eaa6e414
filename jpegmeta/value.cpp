/*
 * Holds a decoded value as a kind tag plus a variant, and prints values in an escaped literal
 * form. The accessors return a shared empty default when the variant holds another kind, so
 * callers read without checking first. append_bytes escapes a byte string between quotes, and
 * append_repr writes numbers, strings and nested lists or tuples recursively into one output
 * string; repr and str wrap the two.
 */
#include "jpegmeta/value.h"

#include <charconv>

namespace jpegmeta {

const Bytes& Value::string() const noexcept {
  // A function-local static, so the returned reference stays valid after the call.
  static const Bytes none;
  const auto* held = std::get_if<Bytes>(&held_);
  return held ? *held : none;
}

const std::vector<Value>& Value::items() const noexcept {
  static const std::vector<Value> none;
  const auto* held = std::get_if<std::vector<Value>>(&held_);
  return held ? *held : none;
}

// The number 0 counts as absent, like an empty string or an empty sequence.
bool Value::isAbsent() const noexcept {
  switch (kind_) {
    case Kind::none:
      return true;
    case Kind::number:
      return number() == 0;
    case Kind::string:
      return string().empty();
    case Kind::list:
    case Kind::tuple:
      return items().empty();
  }
  // Reached only for a kind outside the enumeration, which counts as absent.
  return true;
}

namespace {

void append_bytes(std::string& out, std::string_view bytes) {
  const bool has_single = bytes.find('\'') != std::string_view::npos;
  const bool has_double = bytes.find('"') != std::string_view::npos;
  // Double quotes are chosen only when the text holds a single quote and no double quote: it's
  // shows as "it's", while a text holding both kinds gets single quotes with its single quotes
  // escaped.
  const char quote = has_single && !has_double ? '"' : '\'';
  static constexpr char hex[] = "0123456789abcdef";
  out += quote;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Only the chosen quote is escaped; the other kind stays as it is.
    if (c == quote || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 32 || b > 126) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  out += quote;
}

// Into one string: values of thousands of items are common.
void append_repr(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::none:
      out += "None";
      return;
    case Value::Kind::number: {
      // 24 characters are more than an int64 needs: the longest, the minimum, is a sign and 19
      // digits.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, value.number()).ptr;
      out.append(digits, end);
      return;
    }
    case Value::Kind::string:
      append_bytes(out, value.string());
      return;
    case Value::Kind::list:
    case Value::Kind::tuple:
      break;
  }
  const bool tuple = value.isTuple();
  out += tuple ? '(' : '[';
  const auto& items = value.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_repr(out, items[i]);
  }
  // A one-item tuple gets a trailing comma, (5,), which keeps it apart from a bare parenthesised
  // number.
  if (tuple && items.size() == 1) out += ',';
  out += tuple ? ')' : ']';
}

}  // namespace

std::string repr(std::string_view bytes) {
  std::string out;
  append_bytes(out, bytes);
  return out;
}

std::string repr(const Value& value) {
  std::string out;
  append_repr(out, value);
  return out;
}

// A string shows its bytes unescaped; every other kind shows its literal form.
std::string str(const Value& value) { return value.isString() ? value.string() : repr(value); }

}  // namespace jpegmeta
