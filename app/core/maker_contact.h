// How to reach the maker, for the texts that name it.
#pragma once

namespace vexilo {

inline constexpr char maker_email[] = "support@vexilo.example";
inline constexpr char maker_web_page[] = "http://vexilo.example/";

}  // namespace vexilo
