// Named properties of the common EXIF fields, on top of get and set.
#include <cstdio>
#include <iostream>

#include "jpegmeta/exif.h"

namespace jpegmeta {
namespace {

// The characters that strip trims from both ends of a text.
constexpr std::string_view white_space = " \t\n\r\v\f";
// The eight-byte code in front of an ASCII user comment. getComments compares the first eight
// bytes of the comment with it, and setComments puts it in front of the text.
const Bytes ascii_code("ASCII\0\0\0", 8);

// An empty or all-white-space text gives empty Bytes, because find_first_not_of returns npos for
// it. For " ab ", first is 1 and last is 2, so the result is substr(1, 2), which is "ab".
Bytes strip(std::string_view text) {
  const auto first = text.find_first_not_of(white_space);
  if (first == std::string_view::npos) return Bytes();
  const auto last = text.find_last_not_of(white_space);
  return Bytes(text.substr(first, last - first + 1));
}

// The numerator of a rational value; any other value as it is.
std::string numerator(const Value& v) {
  // An empty tuple falls through and is printed whole by str.
  if (v.isTuple() && !v.items().empty()) return str(v.items().front());
  return str(v);
}

}  // namespace

// Anything but a pair of numbers with a nonzero second part is given back as repr. Integer
// division truncates, so 15/100 becomes 1/10.
std::string _numTuple(const Value& num) {
  const auto& parts = num.items();
  if (!num.isTuple() || parts.size() != 2 || !parts[0].isNumber() || !parts[1].isNumber() || parts[1].number() == 0)
    return repr(num);
  std::int64_t n = parts[0].number();
  std::int64_t d = parts[1].number();
  // One step of ten only: 100/32000 stays 10/3200.
  if (n >= 10 && d >= 10) {
    n /= 10;
    d /= 10;
  }
  // Fractions above one print as decimals with two places. For 300/100, the step of ten gives
  // 30/10, and 30 > 10 gives "3.00". For 1/250 there is no step, because n < 10, so it stays
  // "1/250".
  if (n > d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(n) / static_cast<double>(d));
    return text;
  }
  return std::to_string(n) + "/" + std::to_string(d);
}

// Each of these text fields is one tag of IFD0, read by number and written as ASCII.
Value Exif::getDescription() const { return get(270); }
bool Exif::setDescription(const Bytes& txt) { return set(270, txt, ifd0, type::ASCII); }
Value Exif::getArtist() const { return get(315); }
bool Exif::setArtist(const Bytes& txt) { return set(315, txt, ifd0, type::ASCII); }
Value Exif::getSoftware() const { return get(305); }
bool Exif::setSoftware(const Bytes& txt) { return set(305, txt, ifd0, type::ASCII); }
Value Exif::getCameraMake() const { return get(271); }
bool Exif::setCameraMake(const Bytes& txt) { return set(271, txt, ifd0, type::ASCII); }
Value Exif::getCameraModel() const { return get(272); }
bool Exif::setCameraModel(const Bytes& txt) { return set(272, txt, ifd0, type::ASCII); }

Value Exif::getComments() const {
  const Value v = get(37510);
  // A missing value, one too short, or one without the ASCII code gives an empty Value.
  if (!v.isString() || v.string().size() < 8 || v.string().compare(0, 8, ascii_code) != 0) return Value();
  // Zero bytes stop the trimming at the end before they are removed themselves.
  Bytes text = strip(std::string_view(v.string()).substr(8));
  std::erase(text, '\0');
  return Value(text);
}

bool Exif::setComments(const Bytes& txt) { return set(37510, ascii_code + txt, exif, type::UNDEFINED); }

// Tag 36868 is used only when 36867 is absent. A date of all zeros, even with white space around
// it, counts as no date.
Value Exif::getOriginalDate() const {
  Value v = get(36867);
  if (v.isAbsent()) v = get(36868);
  if (v.isString() && strip(v.string()) == "0000:00:00 00:00:00") return Value();
  return v;
}

bool Exif::setOriginalDate(const Bytes& txt) {
  std::cout << "SET EXIF 9003 " << txt << '\n';
  set(36867, txt, exif, type::ASCII);
  const Value now = getOriginalDate();
  std::cout << (now.isNone() ? std::string() : str(now)) << '\n';
  return true;
}

Value Exif::getCamera() const {
  const Value make = get(271);
  const Value model = get(272);
  // The result is empty only when both parts are None. A missing part shows as empty text, as in
  // "Maker: X, Model: ".
  if (make.isNone() && model.isNone()) return Value();
  auto shown = [](const Value& v) { return v.isNone() ? std::string() : str(v); };
  return Value("Maker: " + shown(make) + ", Model: " + shown(model));
}

void Exif::setCamera(const std::optional<Bytes>& make, const std::optional<Bytes>& model) {
  // A part not given is left as it is.
  if (make) setCameraMake(*make);
  if (model) setCameraModel(*model);
}

Value Exif::getPixelsResolution() const { return get({40962, 40963}); }
Value Exif::getDate() const { return get(306); }
Value Exif::getBrightness() const { return get(37379); }
Value Exif::getMakerNote() const { return get(37500, false); }
Value Exif::getImageSize() const { return get({256, 257}); }

// All three tags are needed. A numeric unit is shown with its number as unknown, text as it is.
// For example, 72/1, 72/1 and unit 2 give "72 X 72 unit 2: unknown".
Value Exif::getXYResolution() const {
  const Value x = get(282);
  const Value y = get(283);
  const Value unit = get(296);
  if (x.isNone() || y.isNone() || unit.isNone()) return Value();
  const std::string unit_text = unit.isNumber() ? "unit " + str(unit) + ": unknown" : str(unit);
  return Value(numerator(x) + " X " + numerator(y) + " " + unit_text);
}

Value Exif::getLightSource() const {
  const Value v = get(37384);
  // A number is reported as unknown with its value; any other value is returned as read.
  return v.isNumber() ? Value("type " + str(v) + ": unknown") : v;
}

Value Exif::getFlash() const {
  const Value v = get(37385);
  return v.isNumber() ? Value("action " + str(v) + ": unknown") : v;
}

// The result is empty without tag 33434. Time 1/250 with program 2 gives "1/250 sec, program 2:
// unknown".
Value Exif::getExposure() const {
  const Value time = get(33434);
  if (time.isAbsent()) return Value();
  const Value program = get(34850);
  std::string part;
  if (program.isAbsent())
    part = "program: unknown";
  else if (program.isString())
    part = "program: " + program.string();
  else
    part = "program " + str(program) + ": unknown";
  return Value(_numTuple(time) + " sec, " + part);
}

Value Exif::getSubjectDistance() const {
  const Value v = get(37382);
  return v.isAbsent() ? Value() : Value(_numTuple(v) + " m");
}

// Since d = 1 skips the step of ten, 35/1 gives "35.00 mm".
Value Exif::getFocalLength() const {
  const Value v = get(37386);
  return v.isAbsent() ? Value() : Value(_numTuple(v) + " mm");
}

}  // namespace jpegmeta
