// What a killed run leaves, and what the next start removes of it: a download killed half way
// leaves no numbered file that looks like a picture, and its temporary file goes at the next
// start, with the replaced files' ones; nothing else is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/downloader.h"
#include "core/left_temporaries.h"
#include "imaging/picture.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;

const std::string session = "2024-03-05__06-07-08";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool numbered(const std::string& name) {
  return name.size() == 14 && name.ends_with(".jpg") &&
         std::all_of(name.begin(), name.begin() + 10, [](char c) { return c >= '0' && c <= '9'; });
}

// A process id that no process has now: a child that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

struct LeftTemporaries : ::testing::Test {
  test::ProgramFolder folder;
  test::Gate gate;  // outlives the site, whose server thread may still be leaving it
  test::FakeSite site;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  LeftTemporaries() { core.session_name.set(session); }
};

TEST_F(LeftTemporaries, ADownloadKilledHalfWayLeavesNoPictureAndTheNextStartRemovesItsRest) {
  const std::string picture = test::jpeg_bytes(40, 30);
  const std::string head = picture.substr(0, picture.find("\xFF\xDA") + 20);
  site.route("pics.example", "/held.jpg", test::held_after(head, gate));
  core.download_these_arr.append({"http://pics.example/held.jpg", "http://ads.example/1.html"});

  // The worker in a process of its own, killed while the answer is held half-sent and its
  // first half is on disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    downloaderThread(core).pass();
    _exit(0);
  }
  const fs::path session_folder = "pics/" + session;
  auto head_on_disk = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(session_folder, ec))
      if (!numbered(entry.path().filename().string()) && entry.path().filename() != "counter.txt" &&
          entry.file_size(ec) == head.size())
        return true;
    return false;
  };
  const bool held_half_way = test::wait_until(head_on_disk);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  gate.open();
  ASSERT_TRUE(held_half_way);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::size_t numbered_files = 0;
  for (const std::string& name : names_in(session_folder)) {
    if (!numbered(name)) continue;
    ++numbered_files;
    EXPECT_FALSE(imaging::open_picture((session_folder / name).string())) << name << " looks like a picture";
  }
  EXPECT_EQ(numbered_files, 1u);
  EXPECT_EQ(names_in(session_folder).size(), 3u) << "the number, the counter and the temporary file";

  remove_left_temporaries(core.settings);
  EXPECT_EQ(names_in(session_folder), (std::vector<std::string>{"0000000001.jpg", "counter.txt"}));
  EXPECT_EQ(test::read_file(session_folder / "counter.txt"), "1");
}

TEST_F(LeftTemporaries, TheStartRemovesOnlyTemporaryFilesNoRunningProgramWrites) {
  const std::string dead = std::to_string(ended_process()), mine = std::to_string(getpid());
  const std::string live = std::to_string(getppid());
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases{
      {".vexilo-" + dead + "-a1B2c3.part", true},
      // This process has written none yet when it looks: one with its id is an older one's.
      {".vexilo-" + mine + "-Zz9yY8.part", true},
      {".vexilo-" + live + "-a1B2c3.part", false},
      {"0000000001.jpg", false},
      {"counter.txt", false},
      {".vexilo-" + dead + "-a1B2c.part", false},
      {".vexilo-" + dead + "-a1B2c3.part.jpg", false},
      {".vexilo--a1B2c3.part", false},
      {".vexilo-12x-a1B2c3.part", false},
      {".vx-a1B2c3", false},
      {"vexilo-" + dead + "-a1B2c3.part", false},
  };
  const std::vector<std::string> folders{".", "collages", "movies/", "movies//temp", "pics/" + session, "pics/other"};
  for (const std::string& where : folders) {
    fs::create_directories(where);
    for (const Case& c : cases) test::write_file(fs::path(where) / c.name, "x");
  }
  // A folder bearing the name is no file of ours.
  fs::create_directory("pics/other/.vexilo-" + dead + "-q1w2e3.part");

  remove_left_temporaries(core.settings);
  for (const std::string& where : folders) {
    for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::path(where) / c.name), !c.removed) << where << "/" << c.name;
  }
  EXPECT_TRUE(fs::is_directory("pics/other/.vexilo-" + dead + "-q1w2e3.part"));
}

}  // namespace
}  // namespace vexilo
