// libjpeg reports errors by calling error_exit; ours keeps the message and jumps back to the
// setjmp of the call that started the work, so no error unwinds through libjpeg's C frames.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vexilo::imaging::detail {

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<Errors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->escape, 1);
}

}  // namespace vexilo::imaging::detail
