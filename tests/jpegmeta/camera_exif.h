// The EXIF entries of a camera picture, as Exiv2 holds them: used by the tests and to seed
// the EXIF fuzz target.
#pragma once

#include <cstdint>
#include <string>

#include <exiv2/exiv2.hpp>

namespace vexilo_test {

// What a camera writes: IFD0, EXIF, GPS and interoperability entries and, when given, a
// thumbnail in IFD1.
inline Exiv2::ExifData camera_exif(const std::string& thumbnail = "") {
  Exiv2::ExifData d;
  d["Exif.Image.Make"] = "Canon";
  d["Exif.Image.Model"] = "Canon PowerShot S40";
  d["Exif.Image.Orientation"] = uint16_t(1);
  d["Exif.Image.XResolution"] = Exiv2::URational(180, 1);
  d["Exif.Image.YResolution"] = Exiv2::URational(180, 1);
  d["Exif.Image.ResolutionUnit"] = uint16_t(2);
  d["Exif.Image.DateTime"] = "2003:12:14 12:01:44";
  d["Exif.Image.Artist"] = "someone";
  d["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 500);
  d["Exif.Photo.FNumber"] = Exiv2::URational(49, 10);
  d["Exif.Photo.ExposureProgram"] = uint16_t(2);
  d["Exif.Photo.DateTimeOriginal"] = "2003:12:14 12:01:44";
  d["Exif.Photo.DateTimeDigitized"] = "2003:12:14 12:01:44";
  d["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
  d["Exif.Photo.Flash"] = uint16_t(24);
  d["Exif.Photo.FocalLength"] = Exiv2::URational(682, 32);
  d["Exif.Photo.PixelXDimension"] = uint32_t(2272);
  d["Exif.Photo.PixelYDimension"] = uint32_t(1704);
  Exiv2::CommentValue comment("charset=Ascii a holiday");
  d.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &comment);
  d["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
  d["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  Exiv2::URationalValue latitude;
  latitude.read("51/1 30/1 2650/100");
  d.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
  d["Exif.Iop.InteroperabilityIndex"] = "R98";
  if (!thumbnail.empty()) {
    Exiv2::ExifThumb thumb(d);
    thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.data()), static_cast<long>(thumbnail.size()));
  }
  return d;
}

}  // namespace vexilo_test
