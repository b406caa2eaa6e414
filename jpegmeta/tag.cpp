/*
 * Decodes and encodes one twelve-byte directory entry. The constructor reads the id (kept in the
 * block's byte order), the type and the count, then takes the value from the record's last four
 * bytes or from the parent's TIFF data at the offset they hold, cutting it to whole items and
 * charging an optional budget before copying. _getVal turns those bytes into a Value by type, and
 * setValue encodes a Value back into valueFlat, count and len. getValue and niceID look the entry
 * up in the tag table by its big-endian id.
 */
#include "jpegmeta/tag.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "jpegmeta/block_bytes.h"
#include "jpegmeta/exif.h"
#include "jpegmeta/exif_tags.h"

namespace jpegmeta {
namespace {

using detail::clip;
using detail::hex;

// Hands setValue the bytes of a string value; any other kind is a ValueError that names the entry
// type the caller was encoding.
const Bytes& string_of(const Value& val, const char* type_name) {
  if (!val.isString()) throw ValueError(std::string("a ") + type_name + " value is a byte string, not " + repr(val));
  return val.string();
}

}  // namespace

// The same sizes as the table in itemSize, which the entry code consults; the two must list the
// same types and widths.
const std::map<std::uint64_t, std::uint64_t> typeMap{
    {type::BYTE, 1},  {type::ASCII, 1},     {type::SHORT, 2},  {type::LONG, 4},  {type::RATIONAL, 8},
    {type::SBYTE, 1}, {type::UNDEFINED, 1}, {type::SSHORT, 2}, {type::SLONG, 4}, {type::SRATIONAL, 8}};

// For BYTE, SHORT, LONG and RATIONAL the cost is the count of numbers times four: 100 BYTEs (len
// 100) cost 100/1*4 = 400, 50 SHORTs (len 100) cost 100/2*4 = 200, and 100 bytes of LONGs or
// RATIONALs cost 100/4*4 = 100. Every other type costs its len.
std::uint64_t readingCost(std::uint64_t type, std::uint64_t bytes, std::uint64_t len) {
  const bool numbers = type == type::BYTE || type == type::SHORT || type == type::LONG || type == type::RATIONAL;
  return numbers ? len / std::min<std::uint64_t>(bytes, 4) * 4 : len;
}

// The id is copied as it stands, so an "II" block keeps it little-endian; bigEndianId reverses it
// for the table.
Tag::Tag(std::string_view tag, const Exif& parent, std::uint64_t* budget) : parent(&parent), endian(parent.endian) {
  id = Bytes(clip(tag, 0, 2));
  if (exif::DEBUG) std::cout << repr(tag) << '\n';
  type = getNr(clip(tag, 2, 2), endian);
  count = getNr(clip(tag, 4, 4), endian);
  // The type is checked before len is derived, so an unknown type never reaches the size
  // arithmetic.
  bytes = itemSize(type);
  if (bytes == 0)
    throw ValueError("Value type " + std::to_string(type) + " is not supported for " + niceID() + " - " + repr(tag));
  len = bytes * count;  // at most 8 * (2^32 - 1): a claim, checked against the data below

  // The record's last four bytes: the value itself when it fits, otherwise its offset in
  // parent.tiff.
  const std::string_view field = clip(tag, 8, 4);
  const bool inline_value = len <= 4;
  // Where the value's bytes are, bounded by the data before anything is copied.
  const std::string_view source = inline_value ? field : clip(parent.tiff, getNr(field, endian), len);
  // A value cut short by the end of the data keeps the whole items that are there, so that
  // the count written back agrees with the bytes written back.
  if (source.size() < len) {
    count = source.size() / bytes;
    len = count * bytes;
  }
  if (inline_value) {
    valueFlat = Bytes(field);
  } else {
    // The cost is charged before the copy, and a value over the remaining budget throws with the
    // budget untouched and nothing copied.
    if (budget) {
      const std::uint64_t cost = readingCost(type, bytes, len);
      if (cost > *budget)
        throw Error("the entries of this EXIF block share their values: " + niceID() +
                    " would take more than four times the block's bytes");
      *budget -= cost;
    }
    valueFlat = Bytes(source.substr(0, static_cast<std::size_t>(len)));
  }
  value = _getVal(std::string_view(valueFlat).substr(0, static_cast<std::size_t>(len)));
  if (exif::DEBUG) display();
}

// tag arrives big-endian and is reversed for an "II" parent, so id ends up in the block's order as
// for a parsed entry. setType must precede setValue, which encodes using type and bytes.
FirstTag::FirstTag(std::string_view tag, const Value& value, std::uint64_t type, const Exif& parent) {
  if (tag.size() != 2) throw ValueError("a tag id is 2 bytes, not " + repr(tag));
  this->parent = &parent;
  endian = parent.endian;
  id = endian == "II" ? reverse(tag) : Bytes(tag);
  setType(type);
  setValue(value);
}

// Validates before assigning, so a rejected code leaves type and bytes as they were.
void Tag::setType(std::uint64_t code) {
  const std::uint64_t size = itemSize(code);
  if (size == 0) throw ValueError("Value type " + std::to_string(code) + " is not supported for " + niceID());
  type = code;
  bytes = size;
}

// Numeric types decode to a number or a list of numbers, RATIONAL to pairs, ASCII to text without
// its last byte, and every other type to its raw bytes.
Value Tag::_getVal(std::string_view val) const {
  switch (type) {
    case type::BYTE:
    case type::SHORT:
    case type::LONG: {
      const auto size = static_cast<std::size_t>(bytes);
      // A value of exactly one item is returned as a bare number, not a one-item list.
      if (val.size() == size) return Value(getNr(val, endian));  // most entries: one number
      std::vector<Value> items;
      items.reserve(val.size() / size + 1);
      const std::size_t whole = val.size() - val.size() % size;
      const bool little = detail::isLittle(endian);
      const auto* at = reinterpret_cast<const unsigned char*>(val.data());
      const auto* const end = at + whole;
      // One loop for each width: values of thousands of items are common.
      if (size == 1)
        for (; at < end; ++at) items.emplace_back(*at);
      else if (size == 2)
        for (; at < end; at += 2) items.emplace_back(detail::numberOf<2>(at, little));
      else
        for (; at < end; at += 4) items.emplace_back(detail::numberOf<4>(at, little));
      if (whole < val.size()) items.emplace_back(getNr(val.substr(whole), endian));
      // Reached when only a partial item was present, for example one byte of a SHORT; an empty
      // value falls through to an empty list.
      if (items.size() == 1) return items.front();
      return Value::list(std::move(items));
    }
    // Each 8 bytes give a numerator and denominator as unsigned 4-byte numbers; SRATIONAL is not
    // decoded here and falls to the raw-bytes default.
    case type::RATIONAL: {
      std::vector<Value> pairs;
      pairs.reserve(val.size() / 8 + 1);
      const bool little = detail::isLittle(endian);
      const auto* raw = reinterpret_cast<const unsigned char*>(val.data());
      std::size_t at = 0;
      for (; at + 8 <= val.size(); at += 8)
        pairs.push_back(Value::pair(static_cast<std::int64_t>(detail::numberOf<4>(raw + at, little)),
                                    static_cast<std::int64_t>(detail::numberOf<4>(raw + at + 4, little))));
      // A group cut short keeps its numerator, and its denominator as far as it is there.
      if (at < val.size()) {
        // Example: 13 bytes give one full pair and a group of the 4-byte numerator at 8 and a
        // denominator from the single byte at 12; 10 bytes give a group of one item from 2 bytes.
        std::vector<Value> group{Value(getNr(val.substr(at, 4), endian))};
        if (at + 4 < val.size()) group.emplace_back(getNr(val.substr(at + 4, 4), endian));
        pairs.push_back(Value::tuple(std::move(group)));
      }
      // A single rational comes back as a bare pair rather than a list of one.
      if (pairs.size() == 1) return pairs.front();
      return Value::list(std::move(pairs));
    }
    case type::ASCII:
      // The last byte is dropped whatever it holds, taken as the terminator; an empty value stays
      // empty.
      return Value(Bytes(val.substr(0, val.empty() ? 0 : val.size() - 1)));
    default:
      return Value(Bytes(val));
  }
}

// value is assigned first and the other fields only at the end, so a throw in the switch leaves
// valueFlat, count and len as before.
void Tag::setValue(const Value& val) {
  value = val;
  Bytes flat;
  std::uint64_t items = 0;
  switch (type) {
    case type::SHORT:
    case type::LONG: {
      const std::vector<Value> single{val};
      const std::vector<Value>& numbers = val.isSequence() ? val.items() : single;
      for (const Value& n : numbers) {
        if (!n.isNumber()) throw ValueError("not a whole number: " + repr(n));
        flat += setNr(n.number(), bytes, endian);
      }
      items = numbers.size();
      break;
    }
    case type::RATIONAL: {
      // Each item must be a sequence of exactly two numbers, each written as 4 bytes; count is the
      // number of pairs.
      if (!val.isSequence()) throw ValueError("a RATIONAL value is a list of pairs, not " + repr(val));
      for (const Value& pair : val.items()) {
        if (!pair.isSequence() || pair.items().size() != 2 || !pair.items()[0].isNumber() ||
            !pair.items()[1].isNumber())
          throw ValueError("not a pair of whole numbers: " + repr(pair));
        flat += setNr(pair.items()[0].number(), 4, endian);
        flat += setNr(pair.items()[1].number(), 4, endian);
      }
      items = val.items().size();
      break;
    }
    case type::ASCII: {
      flat = string_of(val, "ASCII") + '\0';
      items = flat.size();
      // A short text is filled with blanks in front, so the terminator stays last.
      if (items < 4) {
        flat.insert(0, static_cast<std::size_t>(4 - items), ' ');
        items = 4;
      }
      break;
    }
    case type::BYTE:
    case type::SBYTE:
    case type::UNDEFINED: {
      flat = string_of(val, "byte");
      items = std::max<std::uint64_t>(flat.size(), 4);
      break;
    }
    default: {  // SSHORT, SLONG, SRATIONAL: raw bytes of whole items
      flat = string_of(val, "signed");
      // Example: 3 bytes for an SSHORT (2-byte items) are rejected rather than rounded.
      if (flat.size() % bytes != 0)
        throw ValueError(std::to_string(flat.size()) + " bytes are not whole items of " + std::to_string(bytes));
      items = flat.size() / bytes;
      break;
    }
  }
  // Pads to four bytes so the record's value field is always full; for a single SHORT count stays
  // 1 and len 2.
  if (flat.size() < 4) flat.resize(4, '\0');
  valueFlat = std::move(flat);
  count = items;
  len = bytes * count;
}

// Only a single number is looked up; lists, strings and numbers missing from the tag's table come
// back unchanged.
Value Tag::getValue(bool parse) const {
  if (!parse) return value;
  const TagName* row = findTag(bigEndianId());
  if (!row || !row->values || !value.isNumber()) return value;
  auto it = row->values->find(value.number());
  return it == row->values->end() ? value : Value(it->second);
}

// The tag table is keyed big-endian, so an "II" id is reversed before lookup.
Bytes Tag::bigEndianId() const { return endian == "II" ? reverse(id) : id; }

std::uint16_t Tag::number() const { return static_cast<std::uint16_t>(getNr(id, endian)); }

std::string Tag::niceID() const {
  std::string label = hex(getNr(id, endian));
  if (const TagName* row = findTag(bigEndianId())) label += " - " + row->description;
  return label;
}

void Tag::display() const {
  Value shown = getValue();
  // When the table turned the number into text, both the raw value and the text are shown.
  if (shown != value) shown = Value(repr(value) + " - " + str(shown));
  std::cout << '(' << niceID() << "), type: " << type << ", count:" << count << ", value:" << repr(shown) << '\n';
}

}  // namespace jpegmeta
