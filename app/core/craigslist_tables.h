// The classifieds site's sections and cities: display name to the site's code. std::map keeps
// the names in plain character order (by char code, no locale), the order of the choices.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexilo {

using CodeTable = std::map<std::string, std::string>;

const CodeTable& craigslist_categories_dict();
const CodeTable& craigslist_cities_dict();

// The display names in the order the choices list them.
std::vector<std::string> display_names(const CodeTable& table);

// The display name whose code is value, blanks turned into "_" and "/" removed; none when no
// entry holds the code.
std::optional<std::string> dictionary_key_from_value(const CodeTable& table, const std::string& value);

}  // namespace vexilo
