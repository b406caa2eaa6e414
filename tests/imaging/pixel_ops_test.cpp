// Nearest-pixel resize, rotation onto an enlarged picture, paste through alpha, conversion to
// RGBA: small pictures, every pixel checked against values worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>

#include "imaging/image.h"
#include "platform/failure.h"

namespace vexilo::imaging {
namespace {

// An RGBA picture whose pixel (x, y) carries its own number 1 + x + w * y in red.
Image numbered(int w, int h) {
  Image p = new_rgba(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* o = p.row(y) + x * 4;
      o[0] = std::uint8_t(1 + x + w * y), o[1] = 0, o[2] = 0, o[3] = 255;
    }
  return p;
}

// The numbers of a picture made from `numbered`, 0 where a pixel is transparent black.
std::vector<std::vector<int>> numbers(const Image& p) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < p.height; ++y) {
    rows.emplace_back();
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* o = p.row(y) + x * 4;
      EXPECT_TRUE(o[3] == 255 || (o[0] | o[1] | o[2] | o[3]) == 0) << x << "," << y;
      rows.back().push_back(o[0]);
    }
  }
  return rows;
}

std::string kind_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.kind();
  }
  return "";
}

TEST(Resize, TakesTheSourcePixelUnderEachNewPixelCentre) {
  // The longest-edge scaling of a 97 x 50 picture, as the callers compute it.
  const double factor = 400.0 / 97;
  const int w = int(97 * factor), h = int(50 * factor);
  ASSERT_EQ(w, 399);
  ASSERT_EQ(h, 206);
  Image src(97, 50, 3, "RGB");
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 97; ++x) src.row(y)[x * 3] = std::uint8_t(x), src.row(y)[x * 3 + 1] = std::uint8_t(y);
  const Image out = resize_nearest(src, w, h);
  ASSERT_EQ(out.width, 399);
  ASSERT_EQ(out.height, 206);
  EXPECT_EQ(out.mode, "RGB");
  // floor((x + 0.5) * 97 / 399): column 3 still samples 0, column 4 samples 1, the last 96.
  const std::pair<int, int> columns[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {200, 48}, {398, 96}};
  for (auto [x, sx] : columns) EXPECT_EQ(out.row(0)[x * 3], sx) << "column " << x;
  // floor((y + 0.5) * 50 / 206): row 2 samples 0, row 3 samples 0 (3.5 * 50 / 206 = 0.85), row 5 samples 1.
  const std::pair<int, int> rows[] = {{0, 0}, {3, 0}, {5, 1}, {205, 49}};
  for (auto [y, sy] : rows) EXPECT_EQ(out.row(y)[1], sy) << "row " << y;
}

TEST(Resize, ShrinksAndKeepsTheLayout) {
  Image src = numbered(5, 1);
  EXPECT_EQ(numbers(resize_nearest(src, 2, 1)), (std::vector<std::vector<int>>{{2, 4}}));
  EXPECT_EQ(numbers(resize_nearest(src, 5, 1)), (std::vector<std::vector<int>>{{1, 2, 3, 4, 5}}));
  Image grey(2, 2, 1, "L");
  grey.pixels = {10, 20, 30, 40};
  const Image big = resize_nearest(grey, 4, 4);
  EXPECT_EQ(big.channels, 1);
  EXPECT_EQ(big.pixels, (std::vector<std::uint8_t>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}));
}

TEST(Resize, AnEmptyEdgeFails) {
  Image src = numbered(3, 3);
  EXPECT_EQ(kind_of([&] { resize_nearest(src, 0, 3); }), "ValueError");
  EXPECT_EQ(kind_of([&] { resize_nearest(src, 3, 0); }), "ValueError");
  EXPECT_EQ(kind_of([&] { resize_nearest(new_rgba(0, 3), 2, 2); }), "ValueError");
}

TEST(Rotate, FourByTwoAtTheCollageAngles) {
  const Image src = numbered(4, 2);
  struct Case {
    double degrees;
    std::vector<std::vector<int>> expected;
  };
  const Case cases[] = {
      {0, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      // Counter-clockwise: the right end rises. 6 x 4 from corners that reach past whole pixels.
      {31, {{0, 0, 0, 0, 0, 0}, {0, 0, 2, 3, 8, 0}, {0, 1, 6, 7, 0, 0}, {0, 0, 0, 0, 0, 0}}},
      {-32, {{0, 0, 0, 0, 0, 0}, {0, 5, 2, 3, 0, 0}, {0, 0, 6, 7, 4, 0}, {0, 0, 0, 0, 0, 0}}},
      // Quarter turns land on whole pixels exactly: no extra row or column.
      {90, {{4, 8}, {3, 7}, {2, 6}, {1, 5}}},
      {180, {{8, 7, 6, 5}, {4, 3, 2, 1}}},
      {360, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
  };
  for (const Case& c : cases) {
    const Image out = rotate_expand(src, c.degrees);
    EXPECT_EQ(numbers(out), c.expected) << c.degrees << " degrees";
    EXPECT_EQ(rotated_size(4, 2, c.degrees), (Size{out.width, out.height})) << c.degrees;
  }
}

TEST(Rotate, SizesOfLargerPictures) {
  // ceil(max x) - floor(min x) of the corners turned about the centre.
  EXPECT_EQ(rotated_size(400, 300, 31), (Size{498, 464}));
  EXPECT_EQ(rotated_size(400, 300, -32), (Size{500, 468}));
  EXPECT_EQ(rotated_size(300, 400, 17), (Size{404, 472}));
  EXPECT_EQ(rotated_size(1, 1, 45), (Size{3, 3}));
  EXPECT_EQ(rotated_size(100, 1, 31), (Size{88, 53}));
}

TEST(Rotate, KeepsTheModeAndLayout) {
  Image grey(3, 1, 1, "L");
  grey.pixels = {7, 8, 9};
  const Image out = rotate_expand(grey, 90);
  EXPECT_EQ(out.mode, "L");
  EXPECT_EQ(out.channels, 1);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{9, 8, 7}));
}

TEST(Paste, BlendsEachChannelInProportionToAlpha) {
  struct Case {
    std::uint8_t alpha;
    std::array<std::uint8_t, 4> expected;
  };
  // Canvas (200, 100, 0, 255) under picture (0, 255, 100, alpha).
  const Case cases[] = {
      {0, {200, 100, 0, 255}},
      {255, {0, 255, 100, 255}},
      // round((canvas * 127 + picture * 128) / 255), alpha included.
      {128, {100, 178, 50, 191}},
  };
  for (const Case& c : cases) {
    Image canvas = new_rgba(1, 1);
    canvas.pixels = {200, 100, 0, 255};
    Image picture = new_rgba(1, 1);
    picture.pixels = {0, 255, 100, c.alpha};
    paste_through_alpha(canvas, picture, 0, 0);
    EXPECT_EQ(canvas.pixels, std::vector<std::uint8_t>(c.expected.begin(), c.expected.end())) << int(c.alpha);
  }
  // Onto transparent black, alpha 255 copies the picture whole, alpha included.
  Image canvas = new_rgba(1, 1);
  Image picture = new_rgba(1, 1);
  picture.pixels = {1, 2, 3, 255};
  paste_through_alpha(canvas, picture, 0, 0);
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(Paste, PiecesOutsideTheCanvasAreCutOff) {
  const Image picture = numbered(3, 3);
  struct Case {
    int x, y;
    std::vector<std::vector<int>> expected;
  };
  const Case cases[] = {
      {-1, -1, {{5, 6}, {8, 9}}},
      {1, 1, {{0, 0}, {0, 1}}},
      {1, -2, {{0, 7}, {0, 0}}},
      {2, 0, {{0, 0}, {0, 0}}},
      {-3, 0, {{0, 0}, {0, 0}}},
      {INT_MAX, INT_MIN, {{0, 0}, {0, 0}}},
      {INT_MIN, INT_MAX, {{0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    Image canvas = new_rgba(2, 2);
    paste_through_alpha(canvas, picture, c.x, c.y);
    EXPECT_EQ(numbers(canvas), c.expected) << c.x << "," << c.y;
  }
}

TEST(Paste, NeedsRgbaOnBothSides) {
  Image canvas = new_rgba(2, 2);
  Image rgb(1, 1, 3, "RGB");
  EXPECT_EQ(kind_of([&] { paste_through_alpha(canvas, rgb, 0, 0); }), "ValueError");
}

TEST(ToRgba, EachLayout) {
  struct Case {
    int channels;
    std::string mode;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {1, "L", {90}, {90, 90, 90, 255}},
      {1, "1", {255}, {255, 255, 255, 255}},
      {2, "LA", {90, 7}, {90, 90, 90, 7}},
      {3, "RGB", {1, 2, 3}, {1, 2, 3, 255}},
      {4, "RGBA", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {4, "RGB", {1, 2, 3, 0}, {1, 2, 3, 0}},  // RGB with a tRNS colour keeps its alpha
      // CMYK, 0 = no ink: R = (255 - K) - round(C * (255 - K) / 255).
      {4, "CMYK", {0, 0, 0, 0}, {255, 255, 255, 255}},
      {4, "CMYK", {255, 0, 255, 0}, {0, 255, 0, 255}},
      {4, "CMYK", {0, 0, 0, 255}, {0, 0, 0, 255}},
      {4, "CMYK", {128, 64, 0, 128}, {63, 95, 127, 255}},
  };
  for (const Case& c : cases) {
    Image p(1, 1, c.channels, c.mode);
    p.pixels = c.in;
    const Image out = to_rgba(p);
    EXPECT_EQ(out.mode, "RGBA");
    EXPECT_EQ(out.pixels, c.expected) << c.mode;
  }
}

TEST(ImageType, RefusesSizesNothingCouldHold) {
  EXPECT_EQ(kind_of([] { Image(-1, 5, 4, "RGBA"); }), "ValueError");
  EXPECT_EQ(kind_of([] { Image(20000, 20000, 4, "RGBA"); }), "PictureTooLarge");
  // A long thin picture turned by a few degrees would need a huge square.
  EXPECT_EQ(kind_of([] { rotated_size(1000000, 1000, 31); }), "PictureTooLarge");
}

}  // namespace
}  // namespace vexilo::imaging
