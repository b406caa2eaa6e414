#include "core/web_text.h"

#include <re2/re2.h>

#include "platform/failure.h"

namespace vexilo {
namespace {

// Latin-1, so that a byte is one character and only a-z and A-Z fold onto the letters: in
// UTF-8 mode RE2 would also take the Kelvin sign and the long s for "k" and "s". The hyphen is
// escaped so the class reads as letters, digits, ".", "-", "/" and "%" beyond doubt.
RE2::Options pattern_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  return options;
}

const RE2& ad_link_pattern() {
  static const RE2 pattern(R"("[a-z.0-9\-/%]+\.html)", pattern_options());
  return pattern;
}

const RE2& jpg_pattern() {
  static const RE2 pattern(R"(http://[a-z.0-9\-/%]+\.jpg)", pattern_options());
  return pattern;
}

const RE2& jpeg_pattern() {
  static const RE2 pattern(R"(http://[a-z.0-9\-/%]+\.jpeg)", pattern_options());
  return pattern;
}

void for_each_match(const RE2& pattern, std::string_view page, const std::function<bool(std::string_view)>& take) {
  if (!pattern.ok()) throw Failure("RegexError", pattern.error());
  re2::StringPiece text(page.data(), page.size());
  re2::StringPiece match;
  std::size_t position = 0;
  while (position < page.size() && pattern.Match(text, position, page.size(), RE2::UNANCHORED, &match, 1)) {
    if (!take(std::string_view(match.data(), match.size()))) return;
    std::size_t end = std::size_t(match.data() - page.data()) + match.size();
    // Every pattern needs at least one character, so this always moves on.
    position = end > position ? end : position + 1;
  }
}

std::vector<std::string> find_all(const RE2& pattern, std::string_view page) {
  std::vector<std::string> matches;
  for_each_match(pattern, page, [&](std::string_view match) {
    matches.emplace_back(match);
    return true;
  });
  return matches;
}

}  // namespace

std::vector<std::string> ad_links(std::string_view page) { return find_all(ad_link_pattern(), page); }
std::vector<std::string> jpg_addresses(std::string_view page) { return find_all(jpg_pattern(), page); }
std::vector<std::string> jpeg_addresses(std::string_view page) { return find_all(jpeg_pattern(), page); }

void for_each_jpg_address(std::string_view page, const std::function<bool(std::string_view)>& take) {
  for_each_match(jpg_pattern(), page, take);
}
void for_each_jpeg_address(std::string_view page, const std::function<bool(std::string_view)>& take) {
  for_each_match(jpeg_pattern(), page, take);
}

std::string escape_non_ascii(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0f];
    }
  }
  return out;
}

}  // namespace vexilo
