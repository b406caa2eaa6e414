// Failures of the JPEG metadata library. Every one is a jpegmeta::Error, itself a
// std::runtime_error, so callers that only want to know "it failed" catch std::exception.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace jpegmeta {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file does not begin with the start-of-image marker FF D8.
class NoJPEGFound : public Error {
 public:
  NoJPEGFound() : Error("Not a JPEG image") {}
};

// The marker walk ended before both the wanted segment and the baseline frame header.
class NoImageFound : public Error {
 public:
  NoImageFound() : Error("There is no image in this image file ?") {}
};

// A value that cannot be encoded or decoded: a number too wide or out of range, a bad size.
class ValueError : public Error {
 public:
  using Error::Error;
};

// The file system refused an operation; what() is the system's message and the path.
class FileError : public Error {
 public:
  FileError(std::error_code code, const std::filesystem::path& path)
      : Error(code.message() + ": '" + path.string() + "'"), code_(code), path_(path) {}

  const std::error_code& code() const noexcept { return code_; }
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::error_code code_;
  std::filesystem::path path_;
};

}  // namespace jpegmeta
