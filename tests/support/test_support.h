// Helpers shared by the tests: a fresh temporary working folder per test and
// whole-file reads and writes (from the kit that the fuzz targets and the
// benchmarks share), the message of an expected error, and more.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "kit/folder.h"

namespace w2d::test {

// The message of the Error that `f` throws; a test failure and "" when it
// throws none.
std::string error_of(const std::function<void()>& f);

// Folder of the shared sample exports, or "" when it is absent.
std::string shared_samples_dir();

// The import's explanation and key prompt as line output writes them to a
// transcript: each line its text followed by a line feed, trailing blanks kept.
std::string explanation_transcript();

// `n` distinct-looking characters (a, b, ... z, a, ...), so a misplaced cut shows.
std::string text_of(std::size_t n, char first = 'a');

// A screen row as it would stand on an 80-column screen: `text` at `col`,
// blanks elsewhere.
std::string row_with(int col, const std::string& text);

}  // namespace w2d::test
