// A temporary program folder that is the working folder for the life of the object.
#pragma once

#include <filesystem>
#include <string>

namespace vexilo::test {

class ProgramFolder {
 public:
  // with_folders: also make pics, movies/, movies//temp and collages, as start-up does.
  explicit ProgramFolder(bool with_folders = true);
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace vexilo::test
