// Temporary working folders and whole-file reads and writes.
#include "kit/folder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace w2d::test {

TempDir::TempDir() {
  old_cwd_ = fs::current_path().string();
  // mkdtemp replaces the six X in place, which is why the string's own buffer is passed; the old
  // folder is saved first so the destructor can go back.
  std::string tmpl = (fs::temp_directory_path() / "wos2dbf-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::current_path(path_);
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing, and going back first means the
  // current folder is never the one being removed.
  std::error_code ec;
  fs::current_path(old_cwd_, ec);
  fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a file that failed to open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace w2d::test
