#include "jpegmeta/value.h"

namespace jpegmeta {

bool Value::isAbsent() const noexcept {
  switch (kind_) {
    case Kind::none:
      return true;
    case Kind::number:
      return number_ == 0;
    case Kind::string:
      return string_.empty();
    case Kind::list:
    case Kind::tuple:
      return items_.empty();
  }
  return true;
}

std::string repr(std::string_view bytes) {
  const bool has_single = bytes.find('\'') != std::string_view::npos;
  const bool has_double = bytes.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(1, quote);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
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
  return out;
}

std::string repr(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::none:
      return "None";
    case Value::Kind::number:
      return std::to_string(value.number());
    case Value::Kind::string:
      return repr(value.string());
    case Value::Kind::list:
    case Value::Kind::tuple:
      break;
  }
  const bool tuple = value.isTuple();
  std::string out(1, tuple ? '(' : '[');
  const auto& items = value.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += repr(items[i]);
  }
  if (tuple && items.size() == 1) out += ',';
  out += tuple ? ')' : ']';
  return out;
}

std::string str(const Value& value) { return value.isString() ? value.string() : repr(value); }

}  // namespace jpegmeta
