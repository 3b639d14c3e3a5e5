// The first stages on the real exports: one core row per record and one
// au.dbf row per author line, counted here straight from the input, and every
// table readable by an independent dBASE reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "import/import_fixture.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d {
namespace {

struct Counts {
  std::size_t records = 0;
  std::size_t author_lines = 0;
  std::size_t abstracts = 0;  // records with an "AB " line
};

// Records are the lines that begin "PT " (a last one without lines gets no
// row); author lines are an "AU " line and the continuation lines that follow
// it, a continuation being any line whose first three bytes are blanks or
// missing (the empty line included).
Counts count_input(const std::string& bytes) {
  Counts c;
  bool started = false, in_authors = false, last_was_record = false, has_abstract = false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\x1A')) line.remove_suffix(1);
    std::string tag(line.substr(0, 3));
    tag.resize(3, ' ');
    last_was_record = false;
    if (tag == "PT ") {
      started = true;
      last_was_record = true;
      ++c.records;
      in_authors = false;
      has_abstract = false;
    } else if (started && tag == "AU ") {
      in_authors = true;
      ++c.author_lines;
    } else if (started && tag == "AB " && !has_abstract) {
      has_abstract = true;
      ++c.abstracts;
      in_authors = false;
    } else if (in_authors && tag == "   ") {
      ++c.author_lines;
    } else {
      in_authors = false;
    }
  }
  if (last_was_record) --c.records;
  return c;
}

// Row counts as an independent reader sees them, one table per line.
const char* const kCountScript =
    "import dbfread\n"
    "for name in ['data', 'core', 'au', 'af', 'em']:\n"
    "    t = dbfread.DBF(name + '.dbf', encoding='latin-1', char_decode_errors='strict')\n"
    "    rows = list(t)\n"
    "    print(name, len(rows))\n"
    "    if name == 'core':\n"
    "        memos = [r['AB'] for r in rows if r['AB']]\n"
    "        print('ab', len(memos), sum(len(m) for m in memos))\n";

TEST(RealExports, OneCoreRowPerRecordAndOneAuthorRowPerLine) {
  const std::string dir = test::shared_samples_dir();
  if (dir.empty()) GTEST_SKIP() << "no sample exports";
  const bool check_reader = test::python_has("dbfread");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md" || !entry.is_regular_file()) continue;
    SCOPED_TRACE(name);
    ++files;
    const std::string input = test::read_file(entry.path().string());
    const Counts expected = count_input(input);
    ASSERT_GT(expected.records, 0u);

    test::TempDir work;
    test::run_import(input);
    EXPECT_EQ(test::column("core.dbf", "nr").size(), expected.records);
    EXPECT_EQ(test::column("au.dbf", "nr").size(), expected.author_lines);
    const auto keys = test::column("core.dbf", "nr");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), test::pad("n" + std::to_string(expected.records), 8));

    if (check_reader) {
      const std::size_t lines = test::column("data.dbf", "fieldn").size();
      std::size_t memo_bytes = 0;
      for (const std::string& ab : test::column("core.dbf", "ab")) memo_bytes += ab.size();
      const std::string want = "data " + std::to_string(lines) + "\ncore " + std::to_string(expected.records) +
                               "\nab " + std::to_string(expected.abstracts) + " " + std::to_string(memo_bytes) +
                               "\nau " + std::to_string(expected.author_lines) + "\naf " +
                               std::to_string(test::column("af.dbf", "nr").size()) + "\nem " +
                               std::to_string(test::column("em.dbf", "nr").size()) + "\n";
      const test::Finished counts = test::run_python(kCountScript);
      EXPECT_EQ(counts.out, want);
      EXPECT_EQ(counts.err, "");
    }
  }
  EXPECT_GT(files, 0u);
  if (!check_reader) GTEST_SKIP() << "/usr/bin/python3 with dbfread missing: tables not checked by a reader";
}

}  // namespace
}  // namespace w2d
