// Programs we start: they inherit no descriptor of ours (no download file, no socket), and the
// encoder alone gets the settings folder that makes it read frames right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/movie_maker.h"
#include "platform/platform.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;

// Shell lines that write, into the file named by the first argument, which descriptors above
// standard error the shell holds. The shell opens none of its own for this.
const std::string list_descriptors =
    "exec >\"$1\"; n=3; while [ $n -le 256 ]; do [ -e /proc/$$/fd/$n ] && printf '%s ' $n; n=$((n+1)); done; ";

// A descriptor such as a library opens without close-on-exec.
struct InheritableFile {
  int fd = ::open("/dev/null", O_RDONLY);
  ~InheritableFile() { ::close(fd); }
};

TEST(ChildProcess, AStartedProgramHoldsOnlyStandardInputOutputAndError) {
  test::ProgramFolder folder;
  InheritableFile ours;
  ASSERT_GT(ours.fd, STDERR_FILENO);
  ASSERT_LE(ours.fd, 256);
  EXPECT_EQ(platform::run_and_wait({"/bin/sh", "-c", list_descriptors, "sh", "fds.txt"}), 0);
  EXPECT_EQ(test::read_file("fds.txt"), "");
}

// The opener of files and addresses starts its program so; what that program writes into a
// named pipe tells when it is done, without waiting for a time.
TEST(ChildProcess, AProgramStartedWithoutWaitingHoldsNoDescriptorOfOursEither) {
  test::ProgramFolder folder;
  InheritableFile ours;
  ASSERT_EQ(::mkfifo("fds.pipe", 0644), 0);
  alarm(60);  // a program that never wrote ends the test program, not the suite's time
  platform::start_detached({"/bin/sh", "-c", list_descriptors, "sh", "fds.pipe"});
  EXPECT_EQ(test::read_file("fds.pipe"), "");
  alarm(0);
}

// The user's own settings folder stays ours, and so every other program's.
TEST(ChildProcess, TheEncoderAloneGetsTheSettingsFolder) {
  const std::string users = "/home/someone/.mplayer";
  setenv("MPLAYER_HOME", users.c_str(), 1);  // before any thread starts
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  core.settings.show_movie_after_creation.set(false);
  fs::create_directories("assets/mplayer");
  InheritableFile ours;
  // Stands in for the encoder: tells what it was given instead of making a movie. (A shell
  // running a script holds the script open, so only our own descriptor is looked for.)
  test::write_file("assets/mencoder.exe", "#!/bin/sh\nexec >encoder.txt\n[ -e /proc/$$/fd/" + std::to_string(ours.fd) +
                                              " ] && echo inherited\necho \"MPLAYER_HOME=$MPLAYER_HOME\"\n");
  ASSERT_EQ(::chmod("assets/mencoder.exe", 0755), 0);

  testing::internal::CaptureStdout();
  make_movie(core, "movies/temp/");
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(test::read_file("encoder.txt"),
            "MPLAYER_HOME=" + (fs::current_path() / "assets" / "mplayer").string() + "\n");
  ASSERT_NE(std::getenv("MPLAYER_HOME"), nullptr);
  EXPECT_EQ(std::getenv("MPLAYER_HOME"), users);
}

}  // namespace
}  // namespace vexilo
