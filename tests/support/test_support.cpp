// Temporary working folders, whole-file helpers and expected errors for the tests.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

#include "import/explanation.h"
#include "platform/error.h"

namespace fs = std::filesystem;

namespace w2d::test {

TempDir::TempDir() {
  old_cwd_ = fs::current_path().string();
  std::string tmpl = (fs::temp_directory_path() / "wos2dbf-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::current_path(path_);
}

TempDir::~TempDir() {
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

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no Error thrown";
  return "";
}

std::string shared_samples_dir() {
  fs::path dir = fs::path(WOS2DBF_SHARED_DIR) / "wos-samples";
  std::error_code ec;
  return fs::is_directory(dir, ec) ? fs::weakly_canonical(dir).string() : std::string();
}

std::string explanation_transcript() {
  std::string out;
  for (std::string_view text : kExplanation) out.append(text).append("\n");
  out.append(kExplanationPrompt).append("\n");
  return out;
}

std::string text_of(std::size_t n, char first) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

std::string row_with(int col, const std::string& text) {
  std::string row(80, ' ');
  row.replace(static_cast<std::size_t>(col), text.size(), text);
  return row;
}

}  // namespace w2d::test
