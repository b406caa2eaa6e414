// The records that travel between the searches, the download worker and the slideshow.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vexilo {

// One picture to download. An image-search request has no referrer (std::nullopt); the
// download worker then records the picture's own address instead.
struct DownloadRequest {
  std::string url;
  std::optional<std::string> referrer;
  bool operator==(const DownloadRequest&) const = default;
};

inline std::size_t text_bytes(const DownloadRequest& request) {
  return request.url.size() + (request.referrer ? request.referrer->size() : 0);
}

// One downloaded file that opened as a picture: its path and where it came from.
struct PictureRecord {
  std::string path;
  std::string referrer;
  bool operator==(const PictureRecord&) const = default;
};

}  // namespace vexilo
