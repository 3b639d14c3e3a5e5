// A whole run of the program on a real export with a base map made from the
// export's own journals: the map file parses as CSV into the seven columns and
// an independent computation confirms the diversity.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "journalmap/fixtures.h"
#include "journalmap/journalmap.h"
#include "platform/table.h"
#include "platform/text.h"
#include "support/programs.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

using namespace fixtures;

// Reads core.dbf with an independent dBASE reader, counts the records per
// journal as the overlay should (first 100 characters, A-Z upper-cased, the
// first base-map row of a title), and prints the diversity with 17 digits.
// Then parses tavlo.txt as CSV and checks its columns against the base map.
const char* const kCheckScript = R"PY(
import csv, math, sys
from dbfread import DBF

def key(text):
    return text.encode('latin-1').ljust(100)[:100].upper()

core = [r['SO'] for r in DBF('core.dbf', encoding='latin-1', char_decode_errors='strict')]
base = list(DBF('tavlo.dbf', encoding='latin-1'))
first = {}
for i, row in enumerate(base):
    first.setdefault(key(row['TITLE']), i)
counts = [0] * len(base)
for so in core:
    i = first.get(key(so))
    if i is not None:
        counts[i] += 1
total_records = sum(counts)
diagonal = math.sqrt(3.3241 ** 2 + 2.0854 ** 2)
with_records = [i for i in range(len(base)) if counts[i]]
d = 0.0
for a, i in enumerate(with_records):
    for j in with_records[a + 1:]:
        dist = math.hypot(base[i]['X'] - base[j]['X'], base[i]['Y'] - base[j]['Y']) / diagonal
        d += counts[i] / total_records * counts[j] / total_records * dist
d *= 2

with open('tavlo.txt', newline='', encoding='latin-1') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['id', 'label', 'description', 'x', 'y', 'normalized weight', 'cluster'], rows[0]
assert len(rows) == len(base) + 1, (len(rows), len(base))
for row, b, n in zip(rows[1:], base, counts):
    assert len(row) == 7, row
    assert int(row[0]) == b['ID'], row
    assert row[2] == b['TITLE'], (row, b['TITLE'])
    assert (row[1] == '') == (n == 0), row
    assert abs(float(row[3]) - b['X']) < 1e-9 and abs(float(row[4]) - b['Y']) < 1e-9, row
    weight = math.log(n + 1) / math.log(4) if n else 0.01
    assert abs(float(row[5]) - weight) <= 0.005 + 1e-9, (row, n)
print(repr(d), sum(1 for n in counts if n), total_records)
)PY";

TEST(FullRun, RealExportGivesAParsableMapFileAndAConfirmedDiversity) {
  const std::string samples = shared_samples_dir();
  if (samples.empty()) GTEST_SKIP() << "no sample exports";
  TempDir dir;
  std::filesystem::copy_file(samples + "/wos2025_clarivate_calcore-dse_257rec_proceedings.txt", "data.txt");
  // A first run with an empty base map gives core.dbf and so the journals.
  make_table("tavlo.dbf", base_map_layout(), {});
  const Finished first = run_program();
  ASSERT_EQ(first.status, 0) << first.err;

  // The base map: every journal of the set once, in first-seen order and
  // written in lower case where its position is odd, plus a repeated title
  // and journals outside the set; positions spread over the map box.
  std::vector<std::string> journals;
  std::map<std::string, bool> seen;
  {
    Table core("core.dbf");
    const int so = core.field("so");
    for (core.go_top(); !core.eof(); core.skip()) {
      const std::string title(rtrim(core.raw(so)));
      if (!title.empty() && !seen[upper(title)]) {
        seen[upper(title)] = true;
        journals.push_back(title);
      }
    }
    core.close();
  }
  ASSERT_GT(journals.size(), 20u);
  journals.push_back(journals[0]);
  journals.push_back("Journal Outside The Set");
  journals.push_back("Another, Journal Outside");
  std::vector<Row> rows;
  for (std::size_t i = 0; i < journals.size(); ++i) {
    const std::string title = i % 2 ? lower(journals[i]) : journals[i];
    const double x = static_cast<double>(i * 7919 % 33241) / 10000.0;
    const double y = -static_cast<double>(i * 104729 % 20854) / 10000.0;
    char xs[32], ys[32];
    std::snprintf(xs, sizeof xs, "%.4f", x);
    std::snprintf(ys, sizeof ys, "%.4f", y);
    rows.push_back({std::to_string(i + 1), title, title.substr(0, 20), xs, ys, "0", "0", std::to_string(i % 5),
                    std::to_string(i % 7), "9", "9", "9"});
  }
  std::vector<FieldSpec> layout = base_map_layout();
  layout[1].width = 254;
  make_table("tavlo.dbf", layout, rows);

  const Finished second = run_program();
  ASSERT_EQ(second.status, 0) << second.err;

  const Finished check = run_python(kCheckScript);
  ASSERT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.err, "");
  double expected = 0;
  int matched = 0, counted = 0;
  ASSERT_EQ(std::sscanf(check.out.c_str(), "%lf %d %d", &expected, &matched, &counted), 3);
  EXPECT_EQ(matched, static_cast<int>(journals.size()) - 3);
  EXPECT_GT(counted, 200);

  const double d = rao_stirling();
  EXPECT_NEAR(d, expected, 1e-12);
  EXPECT_EQ(read_file("Rao.txt"),
            "\n Rao-Stirling diversity is: " + std::string(ltrim(num_to_text(expected, 8, 4))) + "\n");
}

}  // namespace
}  // namespace w2d::test
