// Program-wide settings with their fixed defaults. Readers read a setting at each use and keep
// no copy, so a change made through a menu check item applies from the next read on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/yes_no.h"

namespace vexilo {

struct CollageSize {
  int width;
  int height;
  bool operator==(const CollageSize&) const = default;
};

class Settings {
 public:
  const std::string program_version = ".55 beta";

  std::atomic<int> target_longest_edge{400};
  std::atomic<int> minimum_longest_edge{0};
  YesNo resize_saved_images{true};
  YesNo resize_displayed_images{true};

  YesNo collage_resize{true};
  YesNo collage_rotate{true};
  YesNo collage_randomize{false};
  std::atomic<int> median_collage_size{300};
  YesNo collage_add_subdirs{true};
  YesNo delete_from_collage_queue{true};
  YesNo keep_collage_history{true};

  YesNo download_queue_randomize{false};
  YesNo view_status_window{false};

  std::atomic<int> movie_fps{5};
  YesNo show_movie_after_creation{true};
  const std::string temp_dir = "pics";
  const std::string movies_dir = "movies/";

  static constexpr CollageSize default_collage_size{1024, 768};

  // The fixed waits of the download and collage workers, in percent of their own length. The
  // program keeps 100; only a soak run lowers it, to push many pictures through quickly.
  std::atomic<int> worker_wait_percent{100};

  // collage_width and collage_height change together: a reader sees both old or both new.
  CollageSize collage_size() const { return unpack(collage_size_.load()); }
  void set_collage_size(CollageSize size) { collage_size_.store(pack(size)); }

 private:
  static std::uint64_t pack(CollageSize s) {
    return (std::uint64_t(std::uint32_t(s.width)) << 32) | std::uint32_t(s.height);
  }
  static CollageSize unpack(std::uint64_t v) {
    return {int(std::int32_t(v >> 32)), int(std::int32_t(v & 0xffffffffu))};
  }
  std::atomic<std::uint64_t> collage_size_{pack(default_collage_size)};
};

}  // namespace vexilo
