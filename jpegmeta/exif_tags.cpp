/*
 * Builds the library's two tag lookups from one fixed table of rows. Each row holds a tag number,
 * a description and, for some rows, a map from value numbers to texts. exif_tags keys the rows by
 * description, and exif_tags_description keys them by the two-byte big-endian identifier made from
 * the number. findTag answers identifier lookups by a binary search over a sorted copy of the
 * second map, which it builds at its first call, so that map must be initialized before findTag is
 * first used.
 */
#include "jpegmeta/exif_tags.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace jpegmeta {
namespace {

// Rows refer to these maps by address, so they live at namespace scope for the whole run; a number
// missing from a map has no text there.
const ValueMap resolution_unit{{1, "Not Absolute"}, {2, "Inch"}, {3, "Centimeter"}};
const ValueMap exposure_program{{1, "manual"},   {2, "normal"}, {3, "aperture"}, {4, "shutter priority"},
                                {5, "creative"}, {6, "action"}, {7, "portrait"}, {8, "landscape"}};
const ValueMap components_config{{1, "Y"}, {2, "Cb"}, {3, "Cr"}, {4, "Red"}, {5, "Green"}, {6, "Blue"}};
const ValueMap metering_mode{{1, "agerage"},    {2, "center weight"}, {3, "spot"},
                             {4, "multi spot"}, {5, "pattern"},       {6, "partial"}};
const ValueMap light_source{{1, "daylight"}, {2, "fluorescent"}, {3, "tungsten"}, {10, "flash"}};
const ValueMap flash{{0, "did't fire"},
                     {1, "fired"},
                     {5, "Fired (no return)"},
                     {7, "Fired (return)"},
                     {9, "Fill Fired"},
                     {13, "Fill Fired (no return)"},
                     {15, "Fill Fired (return)"},
                     {16, "Off"},
                     {24, "Auto Off"},
                     {25, "Auto Fired"},
                     {29, "Auto Fired (no return)"},
                     {31, "Auto Fired (return)"},
                     {32, "Not Available"}};
const ValueMap file_source{{3, "digital camera"}};
const ValueMap scene_type{{1, "directly photographed"}};

// A table row before it becomes a TagName: description points at a string literal, and values is
// null where the tag's values have no texts.
struct Row {
  std::uint16_t number;
  const char* description;
  const ValueMap* values;
};

// A function-local static, built at the first call and kept for the run, so both maps below read
// the same rows.
const std::vector<Row>& rows() {
  static const std::vector<Row> table{
      {1, "InteroperabilityIndex", nullptr},
      {2, "InteroperabilityVersion", nullptr},
      {256, "image width", nullptr},
      {257, "image length", nullptr},
      {270, "image description", nullptr},
      {271, "make", nullptr},
      {272, "model", nullptr},
      {282, "XResolution", nullptr},
      {283, "YResolution", nullptr},
      {296, "Resolution unit", &resolution_unit},
      {305, "Software", nullptr},
      {306, "file modified date", nullptr},
      {315, "artist", nullptr},
      {4097, "RelatedImageWidth", nullptr},
      {4098, "RelatedImageLength", nullptr},
      {33423, "BatteryLevel", nullptr},
      {33432, "Copyright", nullptr},
      {33434, "Exposer Time", nullptr},
      {33437, "FNumber", nullptr},
      {34665, "Exif IFD Pointer", nullptr},
      {34850, "Exposure Program", &exposure_program},
      {34853, "GPS IFD Pointer", nullptr},
      {34855, "ISOSpeedRatings", nullptr},
      {34858, "TimeZoneOffset", nullptr},
      {36864, "Exif version", nullptr},
      {36867, "DateTimeOriginal", nullptr},
      {36868, "DateTimeDigitized", nullptr},
      {37121, "ComponentsConfig", &components_config},
      {37122, "CompressedBitsPerPixel", nullptr},
      {37377, "Shutter Speed", nullptr},
      {37378, "Aperture", nullptr},
      {37379, "Brightness", nullptr},
      {37380, "ExposureBiasValue", nullptr},
      {37381, "MaxApertureValue", nullptr},
      {37382, "Subject Distance", nullptr},
      {37383, "Mettering Mode", &metering_mode},
      {37384, "Light source", &light_source},
      {37385, "Flash", &flash},
      {37386, "Focal Length", nullptr},
      {37395, "Image History", nullptr},
      {37500, "MakerNote", nullptr},
      {37510, "user comments", nullptr},
      {37520, "SubsecTime", nullptr},
      {37521, "SubsecTimeOriginal", nullptr},
      {37522, "SubsecTimeDigitized", nullptr},
      {40960, "FlashPixVersion", nullptr},
      {40961, "Color Space", nullptr},
      {40962, "PixelXDimension", nullptr},
      {40963, "PixelYDimension", nullptr},
      {40965, "Interoperability IFD", nullptr},
      {41486, "FocalPlaneXResolution", nullptr},
      {41487, "FocalPlaneYResolution", nullptr},
      {41488, "FocalPlaneResolutionUnit", nullptr},
      {41492, "Subject Location", nullptr},
      {41493, "ExposureIndex", nullptr},
      {41495, "SensingMethod", nullptr},
      {41728, "FileSource", &file_source},
      {41729, "Scene Type", &scene_type},
      {42016, "ImageUniqueID", nullptr},
  };
  return table;
}

// The identifier is the last two bytes of the number written as four big-endian bytes.
TagName name_of(const Row& row) { return {setNr(row.number).substr(2), row.description, row.values}; }

std::map<std::string, TagName> by_description() {
  std::map<std::string, TagName> map;
  // emplace keeps the first row on a repeated description, so a later row with the same
  // description would be left out of this map.
  for (const Row& row : rows()) map.emplace(row.description, name_of(row));
  return map;
}

std::map<Bytes, TagName> by_id() {
  std::map<Bytes, TagName> map;
  // The key is the same two bytes that the stored TagName carries in id; on a repeated number the
  // first row stays.
  for (const Row& row : rows()) map.emplace(name_of(row).id, name_of(row));
  return map;
}

}  // namespace

const std::map<std::string, TagName> exif_tags = by_description();
const std::map<Bytes, TagName> exif_tags_description = by_id();

const TagName* findTag(const Bytes& id) {
  // Anything but two bytes is refused before getNr sees it, so a longer id cannot match a row by
  // its number.
  if (id.size() != 2) return nullptr;
  // The rows by number, in order: every entry shown or listed looks itself up.
  static const std::vector<std::pair<std::uint16_t, const TagName*>> index = [] {
    std::vector<std::pair<std::uint16_t, const TagName*>> rows;
    for (const auto& [key, row] : exif_tags_description)
      rows.emplace_back(static_cast<std::uint16_t>(getNr(key)), &row);
    return rows;  // the map's big-endian keys sort as their numbers do
  }();
  // For the bytes 01 28, getNr gives 296, and the search lands on the Resolution unit row.
  const auto number = static_cast<std::uint16_t>(getNr(id));
  const auto it = std::ranges::lower_bound(index, number, {}, &std::pair<std::uint16_t, const TagName*>::first);
  // lower_bound yields the first row at or above the number, so the exact compare turns a near
  // miss into null: 297 lands on the Software row at 305 and gives null.
  return it != index.end() && it->first == number ? it->second : nullptr;
}

}  // namespace jpegmeta
