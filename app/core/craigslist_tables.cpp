/*
 * Holds the tables that map display names to codes for the site's sections and cities, with two
 * lookups over them: the list of display names, and the reverse step from a code to a name turned
 * into a key. Each table is a function-local static, built once on the first call and shared by
 * every later caller.
 */
#include "core/craigslist_tables.h"

namespace vexilo {

const CodeTable& craigslist_categories_dict() {
  static const CodeTable table = {
      {"all community", "ccc"},
      {"all for sale / wanted", "sss"},
      {"all personals", "ppp"},
      {"all services offered", "bbb"},
      {"artists", "ats"},
      {"barter", "bar"},
      {"boats", "boa"},
      {"casual encounters", "cas"},
      {"collectibles", "clt"},
      {"erotic services", "ers"},
      {"events", "eee"},
      {"garage sales", "gms"},
      {"gigs", "ggg"},
      {"housing (all)", "hhh"},
      {"housing sublets & temporary", "sub"},
      {"housing swap", "swp"},
      {"housing vacation rentals", "vac"},
      {"items wanted", "wan"},
      {"jobs", "jjj"},
      {"men seeking men", "m4m"},
      {"men seeking women", "m4w"},
      {"miscellaneous romance", "msr"},
      {"missed connections", "mis"},
      {"musical instruments", "msg"},
      {"office & commercial", "off"},
      {"parking & storage", "prk"},
      {"rants and raves", "rnr"},
      {"real estate for sale", "rfs"},
      {"recreational vehicles", "rvs"},
      {"resumes", "res"},
      {"strictly platonic", "stp"},
      {"women seeking men", "w4m"},
      {"women seeking women", "w4w"},
  };
  return table;
}

const CodeTable& craigslist_cities_dict() {
  static const CodeTable table = {
      {"Amsterdam", "amsterdam"},
      {"Atlanta", "atlanta"},
      {"Austin", "austin"},
      {"Berlin", "berlin"},
      {"Boston", "boston"},
      {"Chicago", "chicago"},
      {"Dallas", "dallas"},
      {"Denver", "denver"},
      {"Houston", "houston"},
      {"Las Vegas", "lasvegas"},
      {"London", "london"},
      {"Los Angeles", "losangeles"},
      {"Miami", "miami"},
      {"Minneapolis", "minneapolis"},
      {"Montreal", "montreal"},
      {"NYC", "newyork"},
      {"Orange County", "orangecounty"},
      {"Paris", "paris"},
      {"Philadelphia", "philadelphia"},
      {"Phoenix", "phoenix"},
      {"Portland", "portland"},
      {"Raleigh", "raleigh"},
      {"Sacramento", "sacramento"},
      {"San Diego", "sandiego"},
      {"San Francisco", "sfbay"},
      {"Seattle", "seattle"},
      {"Toronto", "toronto"},
      {"Vancouver", "vancouver"},
      {"Washington DC", "washingtondc"},
  };
  return table;
}

// Names come in the table's own iteration order; reserving first avoids regrowth while copying.
std::vector<std::string> display_names(const CodeTable& table) {
  std::vector<std::string> names;
  names.reserve(table.size());
  for (const auto& [name, code] : table) names.push_back(name);
  return names;
}

// Scans for the first name whose code equals value. Blanks become underscores and slashes are
// dropped: "ppp" gives "all_personals", and "sss" gives "all_for_sale__wanted", with two
// underscores from the blanks around the slash. It gives none when no code matches, which
// section_name turns into the code itself.
std::optional<std::string> dictionary_key_from_value(const CodeTable& table, const std::string& value) {
  for (const auto& [name, code] : table) {
    if (code != value) continue;
    std::string key;
    for (char c : name) {
      if (c == ' ')
        key += '_';
      else if (c != '/')
        key += c;
    }
    return key;
  }
  return std::nullopt;
}

}  // namespace vexilo
