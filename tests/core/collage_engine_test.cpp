// The collage engine in a temporary program folder: the canvas and its files, growth, the
// frame numbering, the failures and their lines, and the collager's queue handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "core/collage_engine.h"
#include "imaging/codec.h"
#include "imaging/fixtures.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;

// Each test gets a temporary program folder, a recording view and desktop, and a Core bound to
// them; core is declared after view and desktop because members are built in declaration order, so
// both exist before Core takes them.
struct Collager : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};

  void SetUp() override {
    // A fixed seed makes every random draw (placement, turn, scale factor) repeat from run to run;
    // the fixed session name makes the canvas file "collages/2024-05-06__07-08-09.jpg", the path
    // the tests read back.
    core.seed_random(12345);
    core.session_name.set("2024-05-06__07-08-09");
  }

  // Writes a w x h JPEG (40 x 30 by default) and returns its name, so a call can be handed
  // straight to paste or to the queue.
  std::string picture(const std::string& name, int w = 40, int h = 30) {
    test::write_file(name, test::jpeg_bytes(w, h));
    return name;
  }

  // A picture with alpha 0 everywhere: pasting it changes no pixel of the canvas.
  std::string clear_picture(const std::string& name) {
    test::write_file(name, test::png_bytes(test::png_spec(1, 1, PNG_COLOR_TYPE_RGBA, 8, {9, 9, 9, 0})));
    return name;
  }

  // What one paste prints.
  std::string paste(const std::string& path) {
    // The engine reports on stdout, so capture must begin before the call; GetCapturedStdout ends
    // the capture and returns everything printed in between.
    testing::internal::CaptureStdout();
    collage_pic(core, path);
    return testing::internal::GetCapturedStdout();
  }

  // Runs one pass of a new collagerThread on core; since the object is rebuilt for every pass,
  // anything kept from pass to pass lives in core, such as the queue and the canvas.
  std::string pass() {
    testing::internal::CaptureStdout();
    collagerThread(core).pass();
    return testing::internal::GetCapturedStdout();
  }

  // Collects bare file names, so results compare against names like "frame-0000000000.jpg";
  // directory_iterator throws if the folder does not exist.
  std::set<std::string> frame_folder() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator("movies//temp")) names.insert(e.path().filename().string());
    return names;
  }

  // With turning and scaling off, a picture is pasted upright at its own size, so only the
  // position draws decide where it lands.
  void fixed_placement() {
    core.settings.collage_rotate.set(false);
    core.settings.collage_resize.set(false);
  }
};

// The first paste prints the heading once, removes every file in the frame folder whatever its
// name, writes frame 0 and moves the counter to 1; a second paste prints nothing and adds frame 1.
TEST_F(Collager, TheFirstPasteMakesTheCanvasEmptiesTheFrameFolderAndWritesFrameZero) {
  test::write_file("movies//temp/frame-0000000099.jpg", "old frame");
  test::write_file("movies//temp/listing.txt", "old list");
  test::write_file("movies//temp/anything", "");
  EXPECT_EQ(paste(picture("a.jpg")), "REDEFINED COLLAGE FILE\n");

  EXPECT_EQ(frame_folder(), std::set<std::string>{"frame-0000000000.jpg"});
  const std::string collage = test::read_file("collages/2024-05-06__07-08-09.jpg");
  // collage.jpg, the session file and frame 0 are byte for byte the same save.
  EXPECT_EQ(test::read_file("collage.jpg"), collage);
  EXPECT_EQ(test::read_file("movies//temp/frame-0000000000.jpg"), collage);
  EXPECT_EQ(core.collage_counter.load(), 1);
  const imaging::Image saved = imaging::decode_picture("collage.jpg");
  EXPECT_EQ(saved.width, 1024);
  EXPECT_EQ(saved.height, 768);
  // The canvas is read back as RGB from the JPEG, although the covered() helper below reads it
  // with four bytes per pixel in memory.
  EXPECT_EQ(saved.mode, "RGB");
  EXPECT_EQ(view.messages(), std::vector<std::string>{"Added a.jpg to the collage..."});
  // The collage window is pointed at the session file, not at collage.jpg.
  EXPECT_EQ(view.collage_window_calls(), std::vector<std::string>{"picture collages/2024-05-06__07-08-09.jpg"});

  // The next paste goes onto the same canvas and the next frame.
  EXPECT_EQ(paste(picture("b.jpg")), "");
  EXPECT_EQ(frame_folder(), (std::set<std::string>{"frame-0000000000.jpg", "frame-0000000001.jpg"}));
  EXPECT_EQ(core.collage_counter.load(), 2);
}

// With history off no frame is written and the counter stays 0, yet collage.jpg is still saved.
TEST_F(Collager, WithoutHistoryNoFrameIsWrittenAndTheCounterStays) {
  core.settings.keep_collage_history.set(false);
  paste(picture("a.jpg"));
  EXPECT_TRUE(frame_folder().empty());
  EXPECT_EQ(core.collage_counter.load(), 0);
  EXPECT_TRUE(fs::exists("collage.jpg"));
}

// Each file fails at a different stage: no file, a directory, bytes that are no picture, a JPEG
// cut to 80% of its bytes, one more scan than the decoder allows, and a BMP pixel naming a colour
// beyond its palette.
TEST_F(Collager, APictureThatCannotBeOpenedIsNeitherPastedNorSavedNorReported) {
  fs::create_directory("folder.jpg");
  test::write_file("text.jpg", "no picture");
  const std::string jpeg = test::jpeg_bytes(256, 256);
  test::write_file("short.jpg", jpeg.substr(0, jpeg.size() * 8 / 10));
  test::write_file("scans.jpg", test::progressive_jpeg(80, 60, imaging::max_jpeg_scans + 1));
  test::write_file("colours.bmp", test::bmp_using_a_missing_colour());
  const std::pair<std::string, std::string> cases[] = {
      {"missing.jpg", "IOError, No such file or directory: 'missing.jpg'"},
      {"folder.jpg", "IOError, Is a directory: 'folder.jpg'"},
      {"text.jpg", "UnsupportedFormat, cannot identify image file 'text.jpg'"},
      {"short.jpg", "DecodeError, JPEG: Premature end of JPEG file"},
      {"scans.jpg", "DecodeError, JPEG: more than 100 scans"},
      {"colours.bmp", "DecodeError, BMP pixel of colour 1 beyond its palette of 1"},
  };
  for (const auto& [path, detail] : cases) {
    std::string printed = paste(path);
    // The 23 stripped characters are exactly "REDEFINED COLLAGE FILE\n", so the check holds
    // whether or not that paste also defined the canvas.
    if (printed.rfind("REDEFINED COLLAGE FILE\n", 0) == 0) printed.erase(0, 23);
    EXPECT_EQ(printed, "error collaging file\n" + detail + "\n") << path;
  }
  // No failed paste leaves a saved file, a frame, a message or a window call behind.
  EXPECT_FALSE(fs::exists("collage.jpg"));
  EXPECT_TRUE(fs::is_empty("collages"));
  EXPECT_TRUE(frame_folder().empty());
  EXPECT_TRUE(view.messages().empty());
  EXPECT_TRUE(view.collage_window_calls().empty());
}

// collage_scaled_size(width, height, limit, k): a picture wider than the limit is first brought to
// the limit width, and k acts as a factor of k/10, so 200 x 100 with k = 14 gives 280 x 140.
// Results are truncated, not rounded: 582 x 100 gives 100 * 300 / 582 = 51.5, kept as 51.
TEST_F(Collager, TheWidthLimitComesBeforeTheRandomFactor) {
  struct Case {
    int width, height, k;
    imaging::Size expected;
  };
  const Case cases[] = {
      {300, 200, 10, {300, 200}},  // exactly the limit: left alone
      {301, 200, 10, {300, 199}},  // 300 / 301 * 200 = 199.3
      {562, 100, 10, {299, 53}},   // 562 * (300 / 562) falls just below 300
      {582, 100, 10, {299, 51}},    {1109, 100, 10, {299, 27}},
      {4000, 3000, 10, {300, 225}}, {200, 100, 2, {40, 20}},  // narrower pictures only take the factor
      {200, 100, 14, {280, 140}},   {300, 4, 2, {60, 0}},     // an edge of 0: the resize then fails
  };
  // Every case wider than the limit uses k = 10, so these cases show the limit alone for wide
  // pictures.
  for (const Case& c : cases)
    EXPECT_EQ(collage_scaled_size(c.width, c.height, 300, c.k), c.expected)
        << c.width << "x" << c.height << " k=" << c.k;
}

// Rotation is turned off but scaling is not, so each paste of the 1 x 1 picture draws its own k: 1
// * k / 10 truncates to 0 for any k below 10 and the resize fails. With seed 12345 the twelve
// draws must give both outcomes.
TEST_F(Collager, AnEmptyScaledEdgeFailsThatPasteAndTheNextOnesGoOn) {
  core.settings.collage_rotate.set(false);
  picture("dot.jpg", 1, 1);  // k below 10 scales it to 0 x 0
  int failed = 0, pasted = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string printed = paste("dot.jpg");
    if (printed.find("error collaging file\nValueError, cannot resize a picture to 0 x 0 pixels\n") !=
        std::string::npos)
      ++failed;
  }
  // Only a successful paste adds a view message, so the message count is the number of successes;
  // each success also writes one frame, hence counter == pasted.
  pasted = int(view.messages().size());
  EXPECT_GT(failed, 0);
  EXPECT_GT(pasted, 0);
  EXPECT_EQ(failed + pasted, 12);
  EXPECT_EQ(core.collage_counter.load(), pasted);
}

// The opaque part of the canvas: left, top, right, bottom.
std::array<int, 4> covered(const imaging::Image& canvas) {
  std::array<int, 4> box{canvas.width, canvas.height, 0, 0};
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (canvas.row(y)[x * 4 + 3] == 255)
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
  return box;
}

// A 4000 x 3000 picture at full size reaches past both canvas edges from any corner inside the
// canvas, so the opaque box must run from the drawn corner to (1024, 768).
TEST_F(Collager, WithoutTurnsAndScalingThePictureGoesAtFullSizeWhereTheDrawsSay) {
  fixed_placement();
  picture("big.jpg", 4000, 3000);
  // A seed whose two draws (x from -300 to 1123, y from -300 to 767) land the corner on the canvas.
  test::RecordingView probe_view;
  // The probe Core repeats the draws of a seed; the test takes a paste's first two draws to be x
  // and y over these ranges.
  Core probe{probe_view, desktop};
  unsigned seed = 0;
  int x = 0, y = 0;
  do {
    probe.seed_random(++seed);
    x = probe.random_int(-300, 1024 + 99);
    y = probe.random_int(-300, 768 - 1);
  } while (x < 1 || x > 600 || y < 1 || y > 400);
  core.seed_random(seed);
  paste("big.jpg");
  EXPECT_EQ(covered(core.collage.get()->collage.picture()), (std::array<int, 4>{x, y, 1024, 768}));
  EXPECT_EQ(view.messages().size(), 1u);
}

TEST_F(Collager, TheCanvasGrowsToTheWidthSettingAndNeverShrinks) {
  fixed_placement();
  // The clear picture makes the 1024 x 768 canvas without marking any pixel.
  paste(clear_picture("clear.png"));
  // Mark the lowest 68 rows of the 1024 x 768 canvas.
  imaging::Image red = imaging::new_rgba(10, 68);
  for (std::size_t i = 0; i < red.pixels.size(); i += 4) red.pixels[i] = 255, red.pixels[i + 3] = 255;
  // Pasting on the canvas object itself goes around collage_pic, so no frame, message or save
  // comes of it.
  core.collage.get()->collage.paste(red, 0, 700);

  // The canvas becomes exactly 2560 x 720: it widens, and rows 720 to 767 are dropped while the
  // others keep their place, so the strip at rows 700 to 767 survives only in rows 700 to 719.
  core.settings.set_collage_size({2560, 720});
  EXPECT_EQ(paste("clear.png"), "resizing the collage to 2560,720\n");
  const imaging::Image& grown = core.collage.get()->collage.picture();
  EXPECT_EQ(grown.width, 2560);
  EXPECT_EQ(grown.height, 720);  // the old lowest 48 rows are gone
  EXPECT_EQ(grown.row(719)[0], 255);
  EXPECT_EQ(grown.row(719)[3], 255);
  EXPECT_EQ(grown.row(699)[3], 0);
  EXPECT_EQ(imaging::decode_picture("collage.jpg").width, 2560);
  // Growing the canvas also moves the window's picture back to 0,0, the second window call after
  // the first paste's picture call.
  EXPECT_EQ(view.collage_window_calls()[1], "move 0,0");

  // A smaller size setting later prints nothing and leaves the canvas at 2560 x 720, both in
  // memory and in the saved file.
  core.settings.set_collage_size({1024, 768});
  EXPECT_EQ(paste("clear.png"), "");
  EXPECT_EQ(core.collage.get()->collage.width(), 2560);
  EXPECT_EQ(core.collage.get()->collage.height(), 720);
  const imaging::Image saved = imaging::decode_picture("collages/2024-05-06__07-08-09.jpg");
  EXPECT_EQ(saved.width, 2560);
  EXPECT_EQ(saved.height, 720);
}

// Dropping the canvas does not reset the counter: the new canvas empties the frame folder, so
// frame 0 goes, and the paste writes frame 57 under the new session name.
TEST_F(Collager, ADroppedCanvasStartsAnewAndTheFrameNumbersGoOn) {
  paste(picture("a.jpg"));
  core.collage_counter = 57;
  core.collage.drop();
  core.session_name.set("2030-01-01__00-00-00");
  EXPECT_EQ(paste("a.jpg"), "REDEFINED COLLAGE FILE\n");
  EXPECT_EQ(frame_folder(), std::set<std::string>{"frame-0000000057.jpg"});
  EXPECT_TRUE(fs::exists("collages/2030-01-01__00-00-00.jpg"));
  EXPECT_EQ(view.collage_window_calls().back(), "picture collages/2030-01-01__00-00-00.jpg");
  EXPECT_EQ(core.collage_counter.load(), 58);
}

TEST_F(Collager, APasteUnderWayWhenTheCanvasIsDroppedFinishesOnTheOldCanvasUnderTheOldName) {
  // newSession's drop comes in the middle of the paste, while the canvas grows.
  struct DroppingView : test::RecordingView {
    Core* core = nullptr;
    void collage_window_move_picture(int x, int y) override {
      RecordingView::collage_window_move_picture(x, y);
      core->session_name.set("2030-01-01__00-00-00");
      core->collage.drop();
    }
  } dropping;
  // A Core of its own is built because the fixture's core is bound to the fixture's view; its
  // session name is set here as SetUp named only the fixture's core.
  Core c{dropping, desktop};
  dropping.core = &c;
  c.session_name.set("2024-05-06__07-08-09");
  collage_pic(c, picture("a.jpg"));
  // The wider size makes the second paste grow the canvas and so reach the dropping call.
  c.settings.set_collage_size({1200, 768});
  testing::internal::CaptureStdout();
  collage_pic(c, "a.jpg");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "resizing the collage to 1200,768\n");
  // The paste still saved under the old name at the new width and counted its frame, while the
  // core is left holding no canvas.
  EXPECT_EQ(c.collage.get(), nullptr);
  EXPECT_EQ(imaging::decode_picture("collages/2024-05-06__07-08-09.jpg").width, 1200);
  EXPECT_FALSE(fs::exists("collages/2030-01-01__00-00-00.jpg"));
  EXPECT_EQ(dropping.messages().size(), 2u);
  EXPECT_EQ(c.collage_counter.load(), 2);

  // The next paste starts a new canvas under the new name.
  testing::internal::CaptureStdout();
  collage_pic(c, "a.jpg");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "REDEFINED COLLAGE FILE\n");
  EXPECT_TRUE(fs::exists("collages/2030-01-01__00-00-00.jpg"));
}

// With deletion off the queue is untouched, so each pass takes the first entry again, a.jpg.
TEST_F(Collager, WithTheDeleteOptionOffTheFirstEntryIsPastedOnEveryPass) {
  fixed_placement();
  core.settings.delete_from_collage_queue.set(false);
  core.collage_pics_arr.append(picture("a.jpg"));
  core.collage_pics_arr.append(picture("b.jpg"));
  pass();
  pass();
  pass();
  EXPECT_EQ(view.messages(), std::vector<std::string>(3, "Added a.jpg to the collage..."));
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{"a.jpg", "b.jpg"}));

  // Turned on again, the pasted entry leaves; a path queued twice is pasted twice.
  core.settings.delete_from_collage_queue.set(true);
  // The queue becomes a, b, a; each pass now removes the first entry, which is why three more
  // passes empty it, giving 3 + 3 = 6 messages.
  core.collage_pics_arr.append("a.jpg");
  pass();
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{"b.jpg", "a.jpg"}));
  pass();
  pass();
  EXPECT_TRUE(core.collage_pics_arr.empty());
  EXPECT_EQ(view.messages().size(), 6u);
  // An empty queue prints nothing at all, not even "collaging error".
  EXPECT_EQ(pass(), "");  // an empty queue: nothing happens
}

TEST_F(Collager, WithTheRandomOptionEveryEntryOfTheWholeQueueIsDrawn) {
  fixed_placement();
  core.settings.collage_randomize.set(true);
  const std::vector<std::string> queue{picture("a.jpg"), picture("b.jpg"), picture("c.jpg")};
  for (const auto& path : queue) core.collage_pics_arr.append(path);

  // Delete option off: the queue stays and each pass draws from all of it.
  core.settings.delete_from_collage_queue.set(false);
  std::string printed;
  // With seed 12345, twelve draws among three entries must hit each one at least once; the check
  // also proves no pass printed "collaging error".
  for (int i = 0; i < 12; ++i) printed += pass();
  EXPECT_EQ(printed.find("collaging error"), std::string::npos) << printed;
  const std::vector<std::string> messages = view.messages();
  const std::set<std::string> drawn(messages.begin(), messages.end());
  EXPECT_EQ(drawn, (std::set<std::string>{"Added a.jpg to the collage...", "Added b.jpg to the collage...",
                                          "Added c.jpg to the collage..."}));
  EXPECT_EQ(core.collage_pics_arr.snapshot(), queue);

  // Delete option on: the entry drawn is the one that leaves.
  core.settings.delete_from_collage_queue.set(true);
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> before = core.collage_pics_arr.snapshot();
    pass();
    const std::string message = view.messages().back();
    // "Added " is 6 characters and " to the collage..." is 18, so what is left between them is the
    // path.
    const std::string path = message.substr(6, message.size() - 6 - 18);  // "Added <path> to the collage..."
    const auto at = std::find(before.begin(), before.end(), path);
    ASSERT_NE(at, before.end()) << message;
    before.erase(at);
    EXPECT_EQ(core.collage_pics_arr.snapshot(), before) << message;
  }
  EXPECT_TRUE(core.collage_pics_arr.empty());
  // 12 messages from the first loop plus 3 from this one.
  EXPECT_EQ(view.messages().size(), 15u);
}

TEST_F(Collager, AQueueEmptiedDuringTheWaitGivesCollagingErrorAndNothingIsPasted) {
  // Each round appends a.jpg again because the hook cleared the queue in the round before; the
  // canvas is still unmade, so both rounds start alike.
  for (bool random : {false, true}) {
    SCOPED_TRACE(random ? "random entry" : "first entry");
    core.settings.collage_randomize.set(random);
    core.collage_pics_arr.append(picture("a.jpg"));
    collagerThread collager(core);
    // The hook runs in a gap inside the pass and empties the queue there; the pass then prints
    // "collaging error" and makes no canvas, file or message.
    collager.in_gap = [&](collagerThread::Gap) { core.collage_pics_arr.clear(); };
    testing::internal::CaptureStdout();
    collager.pass();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "collaging error\n");
    EXPECT_EQ(core.collage.get(), nullptr);
    EXPECT_FALSE(fs::exists("collage.jpg"));
    EXPECT_TRUE(view.messages().empty());
  }
}

TEST_F(Collager, AnEntryThatCannotBeOpenedStillLeavesTheQueue) {
  core.collage_pics_arr.append("missing.jpg");
  // The missing entry prints the open error and still leaves the queue.
  EXPECT_NE(pass().find("error collaging file\n"), std::string::npos);
  EXPECT_TRUE(core.collage_pics_arr.empty());
}

TEST_F(Collager, AQueueEmptiedDuringThePasteGivesCollagingError) {
  struct EmptyingView : test::RecordingView {
    Core* core = nullptr;
    // The queue is cleared once the paste has reported, so the paste finishes (message, frame 0)
    // and only the queue step after it fails.
    void show_messages(const MessageLog& log) override {
      RecordingView::show_messages(log);
      core->collage_pics_arr.clear();
    }
  } emptying;
  Core c{emptying, desktop};
  emptying.core = &c;
  c.collage_pics_arr.append(picture("a.jpg"));
  testing::internal::CaptureStdout();
  collagerThread(c).pass();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "REDEFINED COLLAGE FILE\ncollaging error\n");
  EXPECT_EQ(emptying.messages(), std::vector<std::string>{"Added a.jpg to the collage..."});
  EXPECT_TRUE(fs::exists("movies//temp/frame-0000000000.jpg"));
}

TEST_F(Collager, AFrameFolderThatCannotBeEmptiedLeavesTheEntryQueuedAndTheCanvasMade) {
  // A subfolder in the frame folder makes emptying fail after the canvas is made, so the heading
  // is printed, then "collaging error"; the entry stays and collage.jpg is not written.
  fs::create_directory("movies//temp/sub");
  core.collage_pics_arr.append(picture("a.jpg"));
  EXPECT_EQ(pass(), "REDEFINED COLLAGE FILE\ncollaging error\n");
  EXPECT_EQ(core.collage_pics_arr.size(), 1u);
  EXPECT_NE(core.collage.get(), nullptr);
  EXPECT_FALSE(fs::exists("collage.jpg"));

  // The next pass pastes onto that canvas without emptying the folder again.
  EXPECT_EQ(pass(), "");
  EXPECT_TRUE(core.collage_pics_arr.empty());
  EXPECT_TRUE(fs::exists("movies//temp/sub"));
  EXPECT_TRUE(fs::exists("movies//temp/frame-0000000000.jpg"));
}

TEST_F(Collager, AMissingFrameFolderIsACollagingError) {
  // With the frame folder gone, making the canvas fails the same way and the entry stays queued.
  fs::remove("movies//temp");
  core.collage_pics_arr.append(picture("a.jpg"));
  EXPECT_EQ(pass(), "REDEFINED COLLAGE FILE\ncollaging error\n");
  EXPECT_EQ(core.collage_pics_arr.size(), 1u);
}

TEST_F(Collager, ACollageFileThatCannotBeWrittenStillReportsWhenACopyExists) {
  paste(picture("a.jpg"));
  // Removing the collages folder makes the session save fail with this IOError on the second
  // paste.
  fs::remove_all("collages");
  EXPECT_EQ(paste("a.jpg"),
            "error collaging file\nIOError, No such file or directory: 'collages/2024-05-06__07-08-09.jpg'\n");
  EXPECT_EQ(core.collage_counter.load(), 1);  // no frame for the failed save
  EXPECT_EQ(view.messages().size(), 2u);      // collage.jpg from the first paste: reported
}

// A failed copy makes no frame; whether it is reported depends only on whether collage.jpg is
// there to be found.
TEST_F(Collager, ACopyToCollageJpgThatFailsMakesNoFrame) {
  struct Case {
    const char* what;
    void (*make_obstacle)();
    std::string detail;
    bool reported;
  };
  const Case cases[] = {
      {"a folder in its place", [] { fs::create_directory("collage.jpg"); }, "IOError, Is a directory: 'collage.jpg'",
       true},
      {"a link into a missing folder", [] { fs::create_symlink("gone/collage.jpg", "collage.jpg"); },
       "IOError, No such file or directory: 'collage.jpg'", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs in a fresh program folder, and the relative paths (picture, frame_folder, the
    // obstacle) all resolve inside it.
    test::ProgramFolder fresh;
    test::RecordingView fresh_view;
    Core fresh_core{fresh_view, desktop};
    fresh_core.session_name.set("2024-05-06__07-08-09");
    c.make_obstacle();
    picture("a.jpg");
    testing::internal::CaptureStdout();
    collage_pic(fresh_core, "a.jpg");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "REDEFINED COLLAGE FILE\nerror collaging file\n" + c.detail + "\n");
    // The session file is saved before the copy to collage.jpg fails, and the failed copy leaves
    // no frame and the counter at 0.
    EXPECT_TRUE(fs::is_regular_file("collages/2024-05-06__07-08-09.jpg"));
    EXPECT_TRUE(frame_folder().empty());
    EXPECT_EQ(fresh_core.collage_counter.load(), 0);
    EXPECT_EQ(fresh_view.messages(),
              c.reported ? std::vector<std::string>{"Added a.jpg to the collage..."} : std::vector<std::string>{});
  }
}

TEST_F(Collager, AFrameCopyThatFailsKeepsTheCounter) {
  paste(picture("a.jpg"));
  // With the frame folder removed, the second paste's copy to frame 1 fails and the counter stays
  // at 1, while the view still gets that paste's message.
  fs::remove_all("movies//temp");
  EXPECT_EQ(paste("a.jpg"),
            "error collaging file\nIOError, No such file or directory: 'movies//temp/frame-0000000001.jpg'\n");
  EXPECT_EQ(core.collage_counter.load(), 1);
  EXPECT_EQ(view.messages().size(), 2u);
}

}  // namespace
}  // namespace vexilo
