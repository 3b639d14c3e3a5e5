// Full imports of the real exports in the shared samples folder: every output
// file is there, the tables can be read by an independent dBASE reader, and
// cr.dbf holds one row per reference line of the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/output_tables.h"
#include "import/stage_list.h"
#include "platform/console.h"
#include "support/programs.h"

namespace fs = std::filesystem;

namespace w2d::test::outputs {
namespace {

const char* const kTables[] = {"core.dbf", "au.dbf", "af.dbf", "em.dbf",   "cs.dbf",   "csau.dbf", "cr.dbf",
                               "de.dbf",   "id.dbf", "wc.dbf", "wc10.dbf", "temp.dbf", "data.dbf"};
const char* const kTextFiles[] = {"core.dbt", "data2.txt", "temp.txt", "abstract.txt",
                                  "wc10.vec", "batch.txt", "nr.idx",   "sc.idx"};

// One folder per sample export, each holding a complete import.
class SampleImports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string samples = shared_samples_dir();
    if (samples.empty()) return;
    root_ = std::make_unique<TempDir>();
    console().set_output(false);
    console().set_terminal(false);
    for (const auto& entry : fs::directory_iterator(samples)) {
      if (entry.path().filename() == "README.md" || !entry.is_regular_file()) continue;
      const fs::path folder = fs::path(root_->path()) / entry.path().filename();
      fs::create_directory(folder);
      fs::copy_file(entry.path(), folder / "data.txt");
      fs::current_path(folder);
      run_import_stages();
      folders_.push_back(folder.string());
    }
    fs::current_path(root_->path());
    console().set_output(true);
  }
  static void TearDownTestSuite() { root_.reset(); }
  void SetUp() override {
    if (!root_) GTEST_SKIP() << "no shared samples";
  }

  static std::unique_ptr<TempDir> root_;
  static std::vector<std::string> folders_;
};

std::unique_ptr<TempDir> SampleImports::root_;
std::vector<std::string> SampleImports::folders_;

// A line split as the line table splits it: tag and value.
struct Line {
  std::string tag, value;
};

// The lines of the export "data.txt" as the program reads them: bytes 254
// and 255 dropped, each line without its trailing run of CR, LF and Ctrl-Z,
// a long line whole (as it stands in the export, not cut into pieces).
std::vector<Line> export_lines(const std::string& path) {
  std::string bytes = read_file(path);
  bytes.erase(std::remove_if(bytes.begin(), bytes.end(),
                             [](char c) { return static_cast<unsigned char>(c) >= 254; }),
              bytes.end());
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    std::string text = bytes.substr(start, end - start);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '\x1a')) text.pop_back();
    lines.push_back({pad(std::string_view(text).substr(0, 3), 3), text.size() > 3 ? text.substr(3) : ""});
    start = end;
  }
  return lines;
}

std::string without_trailing_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The record key of every reference of the export, in order: every
// "CR " line and every continuation line after it, except a line that a
// reference ending in ", DOI" takes as the rest of its DOI.
std::vector<std::string> reference_keys(const std::vector<Line>& lines) {
  std::vector<std::string> keys;
  std::size_t i = 0;
  while (i < lines.size() && lines[i].tag != "PT ") ++i;
  int record = 1;
  for (++i; i < lines.size();) {
    if (lines[i].tag == "PT ") {
      ++record;
      ++i;
    } else if (lines[i].tag == "CR ") {
      do {
        const std::string text = without_trailing_blanks(lines[i].value);
        if (text.size() >= 5 && text.compare(text.size() - 5, 5, ", DOI") == 0) ++i;
        keys.push_back(pad("n" + std::to_string(record), 8));
        ++i;
      } while (i < lines.size() && lines[i].tag == "   ");
    } else {
      ++i;
    }
  }
  return keys;
}

TEST_F(SampleImports, EveryOutputFileIsWritten) {
  for (const std::string& folder : folders_) {
    SCOPED_TRACE(folder);
    for (const char* name : kTables) EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / name)) << name;
    for (const char* name : kTextFiles) EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / name)) << name;
    const std::size_t records = read_dbf(folder + "/core.dbf").count;
    EXPECT_GT(records, 0u);
    // One list line per record, each after its line feed; 224 counts.
    const std::string batch = read_file(folder + "/batch.txt");
    EXPECT_EQ(static_cast<std::size_t>(std::count(batch.begin(), batch.end(), '\n')), records);
    const std::string vec = read_file(folder + "/wc10.vec");
    EXPECT_EQ(std::count(vec.begin(), vec.end(), '\n'), 226);
    const std::string temp = read_file(folder + "/temp.txt");
    EXPECT_EQ(read_file(folder + "/abstract.txt"), temp.substr(temp.empty() ? 0 : 2));
  }
}

TEST_F(SampleImports, OneReferenceRowPerReferenceOfTheExport) {
  for (const std::string& folder : folders_) {
    SCOPED_TRACE(folder);
    const std::vector<std::string> expected = reference_keys(export_lines(folder + "/data.txt"));
    std::vector<std::string> keys;
    for (const std::string& record : read_dbf(folder + "/cr.dbf").records) keys.push_back(record.substr(1, 8));
    EXPECT_GT(keys.size(), 0u);
    EXPECT_EQ(keys, expected);
  }
}

// Reads every table with python3-dbfread, decoding every field (numbers and
// memo texts included), and compares the row counts with the headers.
TEST_F(SampleImports, TablesAreReadableByAnIndependentReader) {
  if (!python_has("dbfread")) GTEST_SKIP() << "/usr/bin/python3 with dbfread is missing";
  const char* const script =
      "import sys\n"
      "from dbfread import DBF\n"
      "for path in sys.argv[1:]:\n"
      "    rows = list(DBF(path, encoding='latin-1'))\n"
      "    print(path, len(rows))\n";
  for (const std::string& folder : folders_) {
    SCOPED_TRACE(folder);
    std::vector<std::string> paths;
    std::string expected;
    for (const char* name : kTables) {
      paths.push_back(folder + "/" + name);
      expected += paths.back() + " " + std::to_string(read_dbf(paths.back()).count) + "\n";
    }
    const Finished read = run_python(script, paths);
    ASSERT_EQ(read.status, 0) << read.out << read.err;
    EXPECT_EQ(read.out, expected);
    EXPECT_EQ(read.err, "");
  }
}

}  // namespace
}  // namespace w2d::test::outputs
