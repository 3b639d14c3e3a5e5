// A temporary working folder and whole-file reads and writes, for the tests,
// the fuzz targets and the benchmarks alike.
#pragma once

#include <string>
#include <string_view>

namespace w2d::test {

// Creates a new empty folder under the system's temporary folder and makes it
// the current working folder; the destructor goes back and removes it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace w2d::test
