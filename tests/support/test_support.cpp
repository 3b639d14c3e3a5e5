// Expected errors, the sample exports and expected texts for the tests.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "import/explanation.h"
#include "platform/error.h"

namespace fs = std::filesystem;

namespace w2d::test {

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  // Reached only when f returns normally; exceptions of other types are not caught here and leave
  // the helper.
  ADD_FAILURE() << "no Error thrown";
  return "";
}

std::string shared_samples_dir() {
  fs::path dir = fs::path(WOS2DBF_SHARED_DIR) / "wos-samples";
  std::error_code ec;
  // The error_code overload makes a missing or unreadable folder yield "" instead of throwing.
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
  // The letter cycles every 26 characters: for n = 28 and 'a', this gives "abc…zab".
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

std::string row_with(int col, const std::string& text) {
  std::string row(80, ' ');
  // This overwrites text.size() characters starting at col. Text running past column 80 lengthens
  // the row rather than being cut.
  row.replace(static_cast<std::size_t>(col), text.size(), text);
  return row;
}

}  // namespace w2d::test
