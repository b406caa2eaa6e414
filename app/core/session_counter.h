// The per-session picture counter: pics/<session>/counter.txt holds the decimal text, without
// line end, of the last picture number handed out.
#pragma once

#include <string>

#include "core/core.h"

namespace vexilo {

// The next picture number of the current session. The session's first call creates its
// folder (only the last level: temp_dir must exist) and a counter file holding "1".
// Throws a Failure when the counter file cannot be written, or when it exists but cannot be
// read or holds no counter (kind ValueError); the file is then left as it was, so no picture
// of the session is ever numbered twice.
int counter_increment(Core& core);

// The same for the named session, so that a caller can build its paths from the very name
// that was counted in.
int counter_increment(Core& core, const std::string& session);

}  // namespace vexilo
