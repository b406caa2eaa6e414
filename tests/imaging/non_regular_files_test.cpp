// Files the decoders must refuse before reading them: anything but a regular file (a named pipe
// would hold the caller for ever), and a file too large to read whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "imaging/picture.h"
#include "imaging/whole_file.h"
#include "platform/failure.h"
#include "platform/size_limits.h"
#include "support/program_folder.h"

namespace vexilo::imaging {
namespace {

// A call that would wait for ever ends the test program instead of the whole suite's time.
struct NoHang {
  NoHang() { alarm(60); }
  ~NoHang() { alarm(0); }
};

std::string failure_of(const std::string& path) {
  try {
    decode_picture_rgba(path);
  } catch (const Failure& f) {
    return f.detail();
  }
  return "";
}

TEST(SpecialFiles, OnlyRegularFilesAreOpenedAndTheRestFailAtOnce) {
  test::ProgramFolder folder;
  NoHang guard;
  ASSERT_EQ(mkfifo("x.jpg", 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero.jpg"), 0);
  struct Case {
    std::string path;
    std::string failure;
  };
  const Case cases[] = {
      {"x.jpg", "IOError, Not a regular file: 'x.jpg'"},
      {"zero.jpg", "IOError, Not a regular file: 'zero.jpg'"},
      {"pics", "IOError, Is a directory: 'pics'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(open_picture(c.path).has_value());
    EXPECT_EQ(failure_of(c.path), c.failure);
    EXPECT_THROW(WholeFile{c.path}, Failure);
  }
}

// A sparse file: the size is there, the disk blocks are not, and nothing may read them.
TEST(SpecialFiles, AFileOverTheBoundIsRefusedBeforeItIsRead) {
  test::ProgramFolder folder;
  const std::string png = test::png_bytes(test::png_spec(8, 8, PNG_COLOR_TYPE_GRAY, 8, test::Samples(64, 7)));
  test::write_file("big.png", png);
  const std::uint64_t size = limits::max_picture_file_bytes + 1;
  ASSERT_EQ(truncate("big.png", off_t(size)), 0);
  EXPECT_EQ(failure_of("big.png"),
            "PictureTooLarge, 'big.png' holds " + std::to_string(size) + " bytes, more than 512 MB");
}

}  // namespace
}  // namespace vexilo::imaging
