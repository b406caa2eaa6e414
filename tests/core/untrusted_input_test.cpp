// What the outside world hands the core that it must not trust: files that are no regular files
// (a named pipe would hold a worker for ever), and answers without an end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/collage_engine.h"
#include "core/downloader.h"
#include "core/folder_adder.h"
#include "core/session_counter.h"
#include "platform/failure.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;

// A call that would wait for ever ends the test program instead of the whole suite's time.
struct NoHang {
  NoHang() { alarm(60); }
  ~NoHang() { alarm(0); }
};

struct UntrustedInput : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  NoHang guard;
};

TEST_F(UntrustedInput, ANamedPipeAddedFromAFolderFailsItsPasteAtOnce) {
  fs::create_directory("tree");
  ASSERT_EQ(mkfifo("tree/x.jpg", 0644), 0);
  core.settings.collage_add_subdirs.set(false);
  add_directory_to_collage(core, "tree");
  ASSERT_EQ(core.collage_pics_arr.snapshot(), std::vector<std::string>{"tree/x.jpg"});

  testing::internal::CaptureStdout();
  collagerThread(core).pass();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error collaging file\nIOError, Not a regular file: 'tree/x.jpg'\n"), std::string::npos)
      << printed;
  EXPECT_TRUE(core.collage_pics_arr.empty());
}

TEST_F(UntrustedInput, ACounterFileThatIsANamedPipeFailsTheCount) {
  const std::string session = "2024-03-05__06-07-08";
  fs::create_directory("pics/" + session);
  ASSERT_EQ(mkfifo(("pics/" + session + "/counter.txt").c_str(), 0644), 0);
  try {
    counter_increment(core, session);
    ADD_FAILURE() << "counted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.detail(), "IOError, Not a regular file: 'pics/" + session + "/counter.txt'");
  }
}

// The bound is lowered through the client's options; the real one is 64 MB.
TEST_F(UntrustedInput, AnEndlessDownloadIsAFailedDownloadAndGoesNoFurther) {
  test::FakeSite site;
  test::SiteResponse endless{200, "", "image/jpeg", {}};
  const std::string start = test::jpeg_bytes(40, 30);
  endless.chunks = [start, first = true](std::string& next) mutable {
    next = first ? start : std::string(8192, '\0');
    first = false;
    return true;
  };
  site.route("pics.example", "/endless.jpg", endless);
  core.http.options.max_download_bytes = 256 * 1024;
  core.session_name.set("s");
  core.download_these_arr.append({"http://pics.example/endless.jpg", "http://ads.example/1.html"});

  downloaderThread worker(core);
  testing::internal::CaptureStdout();
  worker.pass();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error downloading2: ContentTooLarge, the answer is larger than 262144 bytes Continuing...\n\n");
  EXPECT_EQ(test::read_file("pics/s/0000000001.jpg"), "");
  EXPECT_TRUE(core.all_images_arr.empty());
  EXPECT_TRUE(core.collage_pics_arr.empty());
}

}  // namespace
}  // namespace vexilo
