#include "imaging/picture.h"

namespace vexilo::imaging {

std::optional<PictureInfo> open_picture(const std::string&) { return std::nullopt; }

}  // namespace vexilo::imaging
