// The movie maker: encodes the frame files of the frame folder into an AVI movie with the
// outside encoder, and opens the movie.
#pragma once

#include <mutex>
#include <string>

#include "core/core.h"

namespace vexilo {

// Lists folder_to_list, writes the encoder list, runs assets/mencoder.exe on it, waits for it
// and opens the movie. Every failure ends the command where it happens and reaches the caller.
void make_movie(Core& core, const std::string& folder_to_list);

// Holds the frame folder against being emptied. The movie maker holds it from listing the
// frames until the encoder has ended; creating a new canvas must hold it while it empties the
// folder, so no frame or list the encoder is reading disappears under it. The folder is one
// place on disk, so the lock is one for the whole process.
[[nodiscard]] std::unique_lock<std::mutex> hold_frame_folder();

}  // namespace vexilo
