// The decoded value of an EXIF entry, and the escaped literal form in which the library's
// console lines show values.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jpegmeta/byte_order.h"

namespace jpegmeta {

// One of: nothing; a whole number; a text or byte string; a list of values (numbers, pairs,
// lookup results); a tuple of values (a rational pair, or a group cut short to its numerator).
class Value {
 public:
  enum class Kind { none, number, string, list, tuple };

  Value() = default;
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T number)
      : kind_(Kind::number), held_(static_cast<std::int64_t>(number)) {}
  Value(const char* text) : Value(Bytes(text)) {}
  Value(std::string_view text) : Value(Bytes(text)) {}
  Value(Bytes text) : kind_(Kind::string), held_(std::move(text)) {}

  static Value list(std::vector<Value> items = {}) { return Value(Kind::list, std::move(items)); }
  static Value tuple(std::vector<Value> items) { return Value(Kind::tuple, std::move(items)); }
  static Value pair(std::int64_t numerator, std::int64_t denominator) {
    return tuple({Value(numerator), Value(denominator)});
  }

  Kind kind() const noexcept { return kind_; }
  bool isNone() const noexcept { return kind_ == Kind::none; }
  bool isNumber() const noexcept { return kind_ == Kind::number; }
  bool isString() const noexcept { return kind_ == Kind::string; }
  bool isList() const noexcept { return kind_ == Kind::list; }
  bool isTuple() const noexcept { return kind_ == Kind::tuple; }
  // A list or a tuple.
  bool isSequence() const noexcept { return kind_ == Kind::list || kind_ == Kind::tuple; }

  // 0, an empty string or no items where the value is of another kind.
  std::int64_t number() const noexcept {
    const auto* held = std::get_if<std::int64_t>(&held_);
    return held ? *held : 0;
  }
  const Bytes& string() const noexcept;
  const std::vector<Value>& items() const noexcept;

  // Nothing, an empty text, an empty list or tuple, or the number 0.
  bool isAbsent() const noexcept;

  bool operator==(const Value&) const = default;

 private:
  Value(Kind kind, std::vector<Value> items) : kind_(kind), held_(std::move(items)) {}

  Kind kind_ = Kind::none;
  // Only what the kind holds: entries decode to thousands of numbers, each copied and compared.
  std::variant<std::int64_t, Bytes, std::vector<Value>> held_;
};

// The escaped literal form of a text or byte string: quoted, with the quote, backslash and
// every byte outside 32..126 escaped.
std::string repr(std::string_view bytes);
inline std::string repr(const Bytes& bytes) { return repr(std::string_view(bytes)); }
inline std::string repr(const char* bytes) { return repr(std::string_view(bytes)); }

// The escaped literal form of a value: numbers in decimal, lists in [], tuples in (), a tuple
// of one item as "(x,)"; nothing shows as None.
std::string repr(const Value& value);

// A value as a format's %s shows it: a string as its bytes, anything else in the escaped
// literal form.
std::string str(const Value& value);

}  // namespace jpegmeta
