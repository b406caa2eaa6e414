// How much the program takes in from the outside at most. Each bound lies far above any real
// picture or page, so only a broken or hostile source ever meets it; what exceeds it fails
// like any other bad input instead of filling the disk or the memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexilo::limits {

// One picture download, written to its file in the session folder.
inline constexpr std::uint64_t max_download_bytes = 64ULL << 20;

// One fetched page (result pages, ad pages), held in memory whole.
inline constexpr std::uint64_t max_page_bytes = 32ULL << 20;

// One picture file read into memory whole to be decoded or tagged. Larger than a download,
// since pictures added from a folder never went through one: an uncompressed 100-megapixel
// picture of four bytes a pixel, the most a header may claim, still fits.
inline constexpr std::uint64_t max_picture_file_bytes = 512ULL << 20;

// Entries waiting in the download queue, and the bytes of their addresses and referrers. What
// a search finds beyond them is dropped. Far above a real search (see the queue in core.h); a
// full queue costs about 60 MB.
inline constexpr std::size_t max_queued_downloads = 250'000;
inline constexpr std::uint64_t max_queued_download_bytes = 64ULL << 20;

// Paths waiting in the collage queue, and their bytes.
inline constexpr std::size_t max_queued_collage_pictures = 250'000;
inline constexpr std::uint64_t max_queued_collage_bytes = 64ULL << 20;

}  // namespace vexilo::limits
