/*
 * Makes a uniquely named temporary folder with mkdtemp, makes it the working folder, and
 * optionally creates the program's subfolders. The destructor returns to the previous working
 * folder and deletes the temporary tree.
 */
#include "support/program_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vexilo::test {

ProgramFolder::ProgramFolder(bool with_folders) : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vexilo-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
  std::filesystem::current_path(path_);
  if (with_folders) {
    // create_directory does not create parents, so "movies/" must come before "movies//temp". The
    // doubled slash resolves to movies/temp.
    for (const char* folder : {"pics", "movies/", "movies//temp", "collages"})
      std::filesystem::create_directory(folder);
  }
}

ProgramFolder::~ProgramFolder() {
  // The error_code overloads keep the destructor from throwing.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Stream failure from opening or writing is checked once, after the write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vexilo::test
