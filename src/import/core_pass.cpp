// Core pass: one core.dbf row per record, keyed "n" + record number, with the
// seventeen fields that come from tagged lines: fifteen from the tagged line
// alone, the author keywords (DE) and the reprint address (RP) joined with
// their continuation lines.
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "import/record_walk.h"
#include "import/stages.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

struct CoreTag {
  std::string_view tag;    // as the line table holds it: two letters and a blank
  std::string_view field;  // the core field that receives the value
  bool number;             // read as a number (tc, nref)
  bool joined;             // the tagged line and its continuation lines
};

// A tag that occurs on several lines of a record gives the value of its last
// line (of its last run, for a joined one). Only the joined tags read
// continuation lines; for the others only the tagged line itself is read.
constexpr std::array<CoreTag, 17> kCoreTags = {{
    {"LA ", "la", false, false},  {"DT ", "dt", false, false}, {"SN ", "sn", false, false},
    {"PU ", "pu", false, false},  {"TC ", "tc", true, false},   {"BP ", "bp", false, false},
    {"EP ", "ep", false, false},  {"PG ", "pg", false, false}, {"J9 ", "j9", false, false},
    {"PY ", "py", false, false},  {"PD ", "pd", false, false}, {"VL ", "vl", false, false},
    {"IS ", "is", false, false},  {"UT ", "ut", false, false}, {"RP ", "rp", false, true},
    {"DE ", "de", false, true},   {"NR ", "nref", true, false},
}};

// The whole number that a numeric field of `width` digits stores for `value`:
// rounded half away from zero and, when it does not fit, held at the largest
// (or smallest) value that does, so the field stays a readable number.
double fit_whole(double value, int width) {
  const double largest = std::pow(10.0, width) - 1;
  const double smallest = -(std::pow(10.0, width - 1) - 1);
  const double whole = std::round(value);
  if (!(whole <= largest)) return largest;  // also catches NaN
  if (whole < smallest) return smallest;
  return whole;
}

}  // namespace

void core_pass() {
  Table core("core.dbf");
  core.zap();
  Table lines("data.dbf");

  const int nr_field = core.field("nr", "C");
  std::array<int, kCoreTags.size()> fields{};
  std::array<int, kCoreTags.size()> widths{};
  for (std::size_t i = 0; i < kCoreTags.size(); ++i) {
    fields[i] = core.field(kCoreTags[i].field, kCoreTags[i].number ? "N" : "C");
    widths[i] = core.fields()[static_cast<std::size_t>(fields[i])].width;
  }
  TagSet lookup;
  for (const CoreTag& t : kCoreTags) lookup.add(t.tag);

  // The values of the current record, each cut to its field (a number keeps
  // the whole line value); an empty value stands for the single blank.
  std::array<std::string, kCoreTags.size()> values;
  for (std::string& v : values) v.reserve(256);
  std::string text;  // the line being read, with its pieces or its run
  text.reserve(1024);

  RecordWalk walk(lines);
  while (walk.next_record()) {
    for (std::string& v : values) v.clear();
    while (walk.in_record()) {
      const int t = lookup.find(walk.tag());
      if (t < 0) {
        walk.next();
        continue;
      }
      const auto ti = static_cast<std::size_t>(t);
      if (kCoreTags[ti].joined) {
        walk.take_run(text);
        values[ti].assign(utf8_head(text, static_cast<std::size_t>(widths[ti])));
        continue;
      }
      // The line's value, its cut pieces joined on; a number keeps it whole.
      text.clear();
      walk.take_value(text);
      values[ti].assign(kCoreTags[ti].number ? std::string_view(text)
                                             : utf8_head(text, static_cast<std::size_t>(widths[ti])));
    }

    core.append_blank();
    core.set_text(nr_field, walk.vnr());
    for (std::size_t i = 0; i < kCoreTags.size(); ++i) {
      if (kCoreTags[i].number) {
        core.set_number(fields[i], fit_whole(leading_number(alltrim(values[i])), widths[i]));
      } else if (!values[i].empty()) {
        core.set_text(fields[i], values[i]);
      }
    }
  }

  lines.close();
  core.close();
}

}  // namespace w2d
