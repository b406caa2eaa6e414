// Adding a folder to the collage queue: the walk with and without subfolders, the picture-name
// test on whole paths or names, and the reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/collage_engine.h"
#include "core/folder_adder.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "support/stdout_capture.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;

// The names of a folder in the order the system lists them.
std::vector<std::string> listed(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator lists entries in no fixed order, so every expected order below is derived
  // from this listing rather than written out.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Keeps the names found in keep, in the order of names rather than of keep: names {b, a, d} with
// keep {a, b} give {b, a}.
std::vector<std::string> only(const std::vector<std::string>& names, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (std::find(keep.begin(), keep.end(), n) != keep.end()) out.push_back(n);
  return out;
}

struct AddFolder : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  std::string root = "tree";

  void SetUp() override {
    // x.jpg is made a folder so that a name passing the picture test can belong to a directory;
    // empty is left without files.
    for (const char* d : {"tree", "tree/x.jpg", "tree/sub", "tree/sub/deeper", "tree/empty"}) fs::create_directory(d);
    // Of the root files only a.jpg, c.jpg.bak and e.JPEG pass the name test; b.Jpg fails on its
    // mixed case and d.txt has no picture suffix.
    for (const char* f : {"tree/a.jpg", "tree/b.Jpg", "tree/c.jpg.bak", "tree/d.txt", "tree/e.JPEG",
                          "tree/x.jpg/notes.txt", "tree/sub/f.jpeg", "tree/sub/no.png", "tree/sub/deeper/g.JPG"})
      test::write_file(f, "");
  }
};

TEST_F(AddFolder, WithSubfoldersTheWholePathIsTestedAndFilesComeBeforeSubfolders) {
  add_directory_to_collage(core, root);
  std::vector<std::string> expected;
  for (const auto& n : only(listed(root), {"a.jpg", "c.jpg.bak", "e.JPEG"})) expected.push_back("tree/" + n);
  // All of the root's matching files come first, then each subfolder in listing order, each walked
  // in turn: sub gives f.jpeg and then deeper's g.JPG, while no.png fails and empty adds nothing.
  for (const auto& sub : only(listed(root), {"x.jpg", "sub", "empty"})) {
    if (sub == "x.jpg") expected.push_back("tree/x.jpg/notes.txt");  // no picture, but its path holds ".jpg"
    if (sub == "sub") expected.insert(expected.end(), {"tree/sub/f.jpeg", "tree/sub/deeper/g.JPG"});
  }
  EXPECT_EQ(core.collage_pics_arr.snapshot(), expected);
  EXPECT_EQ(view.messages(),
            std::vector<std::string>{"Added all pics from tree (including subdirectories) to the collage queue."});
}

TEST_F(AddFolder, WithoutSubfoldersNamesAreTestedAndJoinedWithAForwardSlash) {
  core.settings.collage_add_subdirs.set(false);
  add_directory_to_collage(core, root);
  std::vector<std::string> expected;
  // Only the direct names are tested here, so the folder x.jpg itself is queued and nothing inside
  // it or inside sub is visited.
  for (const auto& n : only(listed(root), {"a.jpg", "c.jpg.bak", "e.JPEG", "x.jpg"})) expected.push_back("tree/" + n);
  EXPECT_EQ(core.collage_pics_arr.snapshot(), expected);
  EXPECT_EQ(view.messages(), std::vector<std::string>{"Added all pics from tree to the collage queue."});

  // A folder path that ends in a separator keeps it, and gets the forward slash too.
  core.collage_pics_arr.clear();
  add_directory_to_collage(core, "tree/sub/deeper/");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), std::vector<std::string>{"tree/sub/deeper//g.JPG"});
}

TEST_F(AddFolder, AFullCollageQueueDropsTheRestWithOneLineAndTheReportStillComes) {
  // Two entries with no limit on text: the walk finds six matches (three root files, notes.txt,
  // f.jpeg and g.JPG), so two are queued and the other four are counted in the single stdout line.
  core.collage_pics_arr.set_bound(ListRoom{2, SIZE_MAX});
  test::StdoutCapture out;
  add_directory_to_collage(core, root);
  EXPECT_EQ(core.collage_pics_arr.size(), 2u);
  EXPECT_EQ(out.lines(), std::vector<std::string>{"Collage queue full: dropped 4 of the pictures of tree"});
  EXPECT_EQ(view.messages(),
            std::vector<std::string>{"Added all pics from tree (including subdirectories) to the collage queue."});
}

TEST_F(AddFolder, AFolderPathEndingInASeparatorGetsNoSecondOne) {
  // Unlike the walk without subfolders, the walk with them adds no slash after one the path
  // already ends in.
  add_directory_to_collage(core, "tree/sub/");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{"tree/sub/f.jpeg", "tree/sub/deeper/g.JPG"}));
}

TEST_F(AddFolder, EmptyAndMissingFolders) {
  // With subfolders, an empty folder and a folder that does not exist both queue nothing, yet each
  // still gets its report.
  add_directory_to_collage(core, "tree/empty");
  add_directory_to_collage(core, "nowhere");
  EXPECT_TRUE(core.collage_pics_arr.empty());
  EXPECT_EQ(view.messages(),
            (std::vector<std::string>{"Added all pics from tree/empty (including subdirectories) to the collage queue.",
                                      "Added all pics from nowhere (including subdirectories) to the collage queue."}));
  // Without subfolders a folder that cannot be listed ends the command: no report.
  core.settings.collage_add_subdirs.set(false);
  add_directory_to_collage(core, "tree/empty");
  add_directory_to_collage(core, "nowhere");
  EXPECT_TRUE(core.collage_pics_arr.empty());
  // Three reports: the two above plus the empty folder's, while the missing folder adds none.
  EXPECT_EQ(view.messages().size(), 3u);
  EXPECT_EQ(view.messages().back(), "Added all pics from tree/empty to the collage queue.");
}

TEST_F(AddFolder, ALinkBackUpTheTreeIsNotFollowed) {
  // up points back to tree; following it would queue tree's pictures and walk back into sub again.
  fs::create_directory_symlink("..", "tree/sub/up");
  add_directory_to_collage(core, "tree/sub");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{"tree/sub/f.jpeg", "tree/sub/deeper/g.JPG"}));
}

TEST_F(AddFolder, AQueuedNonPictureFailsItsPasteAndTheCollagerGoesOn) {
  core.settings.collage_add_subdirs.set(false);
  add_directory_to_collage(core, "tree");
  const auto queued = core.collage_pics_arr.snapshot();
  ASSERT_NE(std::find(queued.begin(), queued.end(), "tree/x.jpg"), queued.end());  // the folder
  core.collage_pics_arr.clear();
  // The folder tree/x.jpg passed the name test, so it is put alone in the queue and handed to the
  // collager as if it were a picture.
  core.collage_pics_arr.append("tree/x.jpg");
  testing::internal::CaptureStdout();
  // One pass takes the entry off the queue even though pasting it fails, and the failure is
  // printed to stdout rather than thrown out of the pass.
  collagerThread(core).pass();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("error collaging file\nIOError, Is a directory: 'tree/x.jpg'\n"), std::string::npos);
  EXPECT_TRUE(core.collage_pics_arr.empty());
}

// What directoryAdd does with its dialog's answer: the dialog gives absolute paths, possibly
// several from one folder, and may still hold a selection when it was cancelled.
TEST_F(AddFolder, OnlyTheFirstChosenFilesFolderIsAddedAndACancelAddsNothing) {
  const std::string sub = (folder.path() / "tree" / "sub").string();
  const std::string top = (folder.path() / "tree").string();
  struct Case {
    const char* what;
    bool accepted;
    std::vector<std::string> chosen;
    std::vector<std::string> queued;
    std::vector<std::string> messages;
  };
  // A cancelled dialog adds nothing though it still holds files; accepting with nothing chosen
  // adds and reports nothing; with several files only the folder of the first, sub, is walked, so
  // a.jpg from tree is not queued even though it was chosen.
  const Case cases[] = {
      {"cancelled", false, {sub + "/f.jpeg", top + "/a.jpg"}, {}, {}},
      {"accepted with nothing chosen", true, {}, {}, {}},
      {"several files",
       true,
       {sub + "/f.jpeg", top + "/a.jpg", sub + "/deeper/g.JPG"},
       {sub + "/f.jpeg", sub + "/deeper/g.JPG"},
       {"Added all pics from " + sub + " (including subdirectories) to the collage queue."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingView fresh_view;
    // A fresh core and view for each case keep one case's queue and reports from showing up in the
    // next.
    Core fresh{fresh_view, desktop};
    add_folder_of_chosen_files(fresh, c.accepted, c.chosen);
    EXPECT_EQ(fresh.collage_pics_arr.snapshot(), c.queued);
    EXPECT_EQ(fresh_view.messages(), c.messages);
  }
}

TEST(FolderOfFile, CutsTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/pics/a.jpg", "/home/me/pics"},
      {"/a.jpg", "/"},
      {"/home//me//a.jpg", "/home//me"},
      {"a.jpg", ""},
  };
  // The cut is made at the last slash: a file at the root keeps "/", doubled slashes before the
  // last one stay, and a bare name gives an empty folder.
  for (auto [path, folder] : cases) EXPECT_EQ(folder_of_file(path), folder) << path;
}

TEST(PictureNameTest, OnlyFourSpellingsCount) {
  // The test looks for one of .jpg, .jpeg, .JPG or .JPEG anywhere in the name, so x.jpgy and
  // a.jpg.bak pass while the mixed-case a.Jpg fails.
  for (const char* yes : {"a.jpg", "a.jpeg", "a.JPG", "a.JPEG", "a.jpg.bak", "x.jpgy"})
    EXPECT_TRUE(passes_picture_name_test(yes)) << yes;
  for (const char* no : {"a.Jpg", "a.jPEG", "a.png", "ajpg", ""}) EXPECT_FALSE(passes_picture_name_test(no)) << no;
}

}  // namespace
}  // namespace vexilo
