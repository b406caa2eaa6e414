// Draws the eleven speed-indicator pictures into the folder given: arrow-5.jpg ... arrow-0.jpg
// and arrow+1.jpg ... arrow+5.jpg. The arrow points the way the slideshow steps; the number of
// bars behind it is the speed; arrow-0 is a pause sign.

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int size = 40;

struct Canvas {
  std::vector<unsigned char> rgb = std::vector<unsigned char>(size * size * 3, 255);
  void fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        unsigned char* p = &rgb[(y * size + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
      }
  }
};

// speed -5..5: negative points left, positive right, 0 pauses.
Canvas draw(int speed) {
  Canvas c;
  if (speed == 0) {
    c.fill(12, 8, 18, 32, 200, 40, 40);
    c.fill(22, 8, 28, 32, 200, 40, 40);
    return c;
  }
  int n = speed < 0 ? -speed : speed;
  for (int y = 8; y < 32; ++y) {  // the arrow head: a triangle
    int half = y < 20 ? y - 8 : 31 - y;
    for (int d = 0; d <= half; ++d) {
      int x = speed > 0 ? 26 + d : 13 - d;
      c.fill(x, y, x + 1, y + 1, 30, 90, 200);
    }
  }
  for (int i = 0; i < n; ++i) {  // one bar per step of speed
    int x = speed > 0 ? 22 - i * 4 : 16 + i * 4;
    c.fill(x, 14, x + 2, 26, 30, 90, 200);
  }
  return c;
}

bool write_jpeg(const std::string& path, const Canvas& c) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = size;
  info.image_height = size;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < size; ++y) {
    JSAMPROW row = const_cast<unsigned char*>(&c.rgb[y * size * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_arrows FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  for (int speed = -5; speed <= 5; ++speed) {
    std::string name = speed > 0 ? "arrow+" + std::to_string(speed) : "arrow-" + std::to_string(-speed);
    if (!write_jpeg(folder + "/" + name + ".jpg", draw(speed))) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
