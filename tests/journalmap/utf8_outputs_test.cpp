// Whole runs on the real exports, and on one of them with its lower-case
// letters turned into characters of 2, 3 and 4 bytes: every output table (but
// the working line table) reads as strict UTF-8 with two independent dBASE
// readers, memo texts included, and the text files decode as UTF-8. So no cut
// anywhere leaves half a character behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "journalmap/fixtures.h"
#include "platform/text.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

const char* const kCheckScript = R"PY(
import glob, sys
import dbf
from dbfread import DBF

problems = []
for path in sorted(glob.glob('*.dbf')):
    if path == 'data.dbf':
        continue
    try:
        for row in DBF(path, encoding='utf-8', char_decode_errors='strict'):
            pass
    except Exception as e:
        problems.append('dbfread %s: %r' % (path, e))
    try:
        table = dbf.Table(path, codepage='utf8')
        table.open()
        for row in table:
            for value in row:
                pass
        table.close()
    except Exception as e:
        problems.append('dbf %s: %r' % (path, e))
for path in ['abstract.txt', 'batch.txt', 'tavlo.txt', 'wc10.vec']:
    try:
        open(path, 'rb').read().decode('utf-8')
    except Exception as e:
        problems.append('%s: %r' % (path, e))
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)PY";

// The export with every lower-case letter after a line's first three bytes
// replaced by a character of 2, 3 or 4 bytes, in turn.
std::string with_multibyte_letters(const std::string& input) {
  const std::string_view chars[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                    "\xC3\x9F", "\xED\x95\x9C", "\xF0\x9D\x84\x9E"};
  std::string out;
  out.reserve(input.size() * 3);
  std::size_t column = 0, next = 0;
  for (char c : input) {
    if (column >= 3 && c >= 'a' && c <= 'z') {
      out += chars[next++ % std::size(chars)];
    } else {
      out += c;
    }
    column = c == '\n' ? 0 : column + 1;
  }
  return out;
}

// A base map of the export's first source titles (as their "SO " lines hold
// them), so that the map file carries the export's own characters.
void make_base_map(const std::string& input) {
  std::vector<Row> rows;
  std::set<std::string> seen;
  std::size_t pos = 0;
  while (pos < input.size() && rows.size() < 40) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string::npos) end = input.size();
    std::string_view line(input.data() + pos, end - pos);
    pos = end + 1;
    if (line.substr(0, 3) != "SO ") continue;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string title(line.substr(3));
    if (!seen.insert(upper(title)).second) continue;
    const int id = static_cast<int>(rows.size()) + 1;
    rows.push_back(journal(id, title, title, 0.1 * id, -0.05 * id));
  }
  make_table("tavlo.dbf", base_map_layout(), rows);
}

void check_run(const std::string& input) {
  TempDir dir;
  write_file("data.txt", input);
  make_base_map(input);
  const Finished run = run_program();
  ASSERT_EQ(run.status, 0) << run.err;
  const Finished check = run_python(kCheckScript);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST(Utf8Outputs, EveryOutputOfTheRealExportsDecodesAsUtf8) {
  const std::string samples = shared_samples_dir();
  if (samples.empty()) GTEST_SKIP() << "no sample exports";
  if (!python_has("dbf, dbfread")) GTEST_SKIP() << "/usr/bin/python3 with dbf and dbfread is missing";
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.path().filename() == "README.md" || !entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    check_run(read_file(entry.path().string()));
  }
  EXPECT_GT(files, 0u);

  SCOPED_TRACE("lower-case letters as characters of 2, 3 and 4 bytes");
  const std::string input = read_file(samples + "/wos2025_clarivate_calcore-dse_257rec_proceedings.txt");
  check_run(with_multibyte_letters(input));
}

}  // namespace
}  // namespace w2d::test
