// What the searches take out of the pages they read, and how a typed keyword goes into an
// address. The patterns are matched without regard to case, greedily, left to right without
// overlap, and every match is kept exactly as the page writes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexilo {

// Quoted relative links to .html pages, the quote included: "[a-z.0-9-/%]+\.html
std::vector<std::string> ad_links(std::string_view page);
// http://[a-z.0-9-/%]+\.jpg
std::vector<std::string> jpg_addresses(std::string_view page);
// http://[a-z.0-9-/%]+\.jpeg
std::vector<std::string> jpeg_addresses(std::string_view page);
// The same matches handed to take one at a time, in page order, none of them kept: for callers
// that keep only as many as they have room for. The walk ends early when take gives false.
void for_each_jpg_address(std::string_view page, const std::function<bool(std::string_view)>& take);
void for_each_jpeg_address(std::string_view page, const std::function<bool(std::string_view)>& take);

// Percent-encodes every byte from 0x80 on (UTF-8 text outside ASCII), which cannot stand raw in
// a request line; every other byte is left as it is.
std::string escape_non_ascii(std::string_view text);

}  // namespace vexilo
