// The hosts of the two sites the searches talk to, in one place.
#pragma once

#include <string>

namespace vexilo {

// The classifieds site: each city is served under "<city code>.<domain>", the ads under the
// domain alone.
inline constexpr const char* craigslist_domain = "craigslist.org";
inline constexpr const char* craigslist_main_host = craigslist_domain;
inline std::string craigslist_city_host(const std::string& city_code) { return city_code + "." + craigslist_domain; }

// The image search.
inline constexpr const char* google_images_host = "images.google.com";

}  // namespace vexilo
