// The journal overlay: counts the records of core.dbf per journal title and
// writes the counts, weights and the fixed values of journals without
// records into overlay.dbf, a copy of the user's base map tavlo.dbf.
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "journalmap/journalmap.h"
#include "platform/error.h"
#include "platform/index.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

// The fields of the base map that the overlay, the map file and the
// diversity use, by name and allowed types.
struct RequiredField {
  std::string_view name;
  std::string_view types;
};
constexpr RequiredField kRequired[] = {
    {"id", "NF"},    {"title", "C"},    {"citedj", "C"},   {"x", "NF"},   {"y", "NF"},     {"weight", "NF"},
    {"npubl", "NF"}, {"cluster", "NF"}, {"blondel", "NF"}, {"red", "NF"}, {"green", "NF"}, {"blue", "NF"},
};

// Stores `value` in a numeric field of the overlay's current row. A number
// that does not fit the user's field width would be stored as asterisks and
// read back as 0, giving a silently wrong map; that ends the run instead.
void store(Table& overlay, int field, double value) {
  overlay.set_number(field, value);
  if (overlay.raw(field).find('*') == std::string_view::npos) return;
  const Field& f = overlay.fields()[static_cast<std::size_t>(field)];
  fail_file("tavlo.dbf", "field " + f.name + " (" + std::string(1, f.type) + " " + std::to_string(f.width) + "." +
                             std::to_string(f.decimals) + ") is too narrow for the value " +
                             std::string(alltrim(num_to_text(value, 20, f.decimals))));
}

// Every required field must be present with its type before anything is
// copied, so that a wrong base map ends the run before it is half processed.
void check_base_map(const Table& base_map) {
  for (const RequiredField& f : kRequired) base_map.field(f.name, f.types);
}

// Blanks and NUL bytes only: an empty number, which reads as 0.
bool blank_number(std::string_view raw) {
  return raw.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

// A stored value for a message: without the padding around it, control
// bytes written as \xNN so that none reaches the terminal.
std::string shown(std::string_view raw) {
  const std::string_view padding(" \0", 2);
  const std::size_t first = raw.find_first_not_of(padding);
  const std::size_t last = raw.find_last_not_of(padding);
  std::string out;
  for (const char c : raw.substr(first, last + 1 - first)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      constexpr char kHex[] = "0123456789abcdef";
      out.append("\\x");
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The numbers of the required fields, before anything of the map is written:
// a value that is neither blank nor a finite number (text, "nan", "inf",
// "1e999", the asterisks of a number that did not fit its field) would be
// read as 0 or as infinity and give a wrong map and diversity without a word.
void check_numbers(Table& base_map) {
  std::vector<int> numbers;
  for (const RequiredField& f : kRequired) {
    if (f.types == "NF") numbers.push_back(base_map.field(f.name));
  }
  for (base_map.go_top(); !base_map.eof(); base_map.skip()) {
    for (const int f : numbers) {
      const std::string_view raw = base_map.raw(f);
      if (blank_number(raw) || is_finite_number(raw)) continue;
      fail_file(base_map.path(), "row " + std::to_string(base_map.recno()) + ", field " +
                                     base_map.fields()[static_cast<std::size_t>(f)].name + ": \"" + shown(raw) +
                                     "\" is not a number");
    }
  }
  base_map.go_top();
}

}  // namespace

void journal_overlay() {
  // Source keys of the records, in key order: equal keys form one run. Only
  // read here, as is the base map: after an import that ended at the retry
  // question, core.dbf is an earlier run's, an input like tavlo.dbf.
  Table core("core.dbf", Table::Access::kReadOnly);
  core.field("so", "C");
  const Index so1 = Index::build(core, "upper(substr(so,1,100))", "so1.idx");

  Table tavlo("tavlo.dbf", Table::Access::kReadOnly);
  check_base_map(tavlo);
  check_numbers(tavlo);
  tavlo.copy_to("overlay.dbf");
  tavlo.close();

  Table overlay("overlay.dbf");
  const int weight = overlay.field("weight");
  const int npubl = overlay.field("npubl");
  for (overlay.go_top(); !overlay.eof(); overlay.skip()) store(overlay, weight, 0.01);
  const Index so3 = Index::build(overlay, "upper(substr(title,1,100))", "so3.idx");

  // One pass over the runs of equal source keys; each run is sought once
  // among the title keys, and the first matching journal takes its count.
  const std::size_t rows = so1.size();
  std::size_t start = 0;
  while (start < rows) {
    const std::string_view source_key = so1.key(start);
    std::size_t end = start + 1;
    while (end < rows && so1.key(end) == source_key) ++end;
    const double n = static_cast<double>(end - start);
    const std::size_t found = so3.seek(source_key);
    if (found < so3.size()) {
      overlay.go_to(so3.recno(found));
      store(overlay, weight, std::log(n + 1.0) / std::log(4.0));
      store(overlay, npubl, n);
    }
    start = end;
  }

  // Journals whose stored weight is still the starting value have no records.
  const int citedj = overlay.field("citedj");
  const int cluster = overlay.field("cluster");
  const int blondel = overlay.field("blondel");
  const int red = overlay.field("red");
  const int green = overlay.field("green");
  const int blue = overlay.field("blue");
  for (overlay.go_top(); !overlay.eof(); overlay.skip()) {
    if (!(overlay.number(weight) < 0.011)) continue;
    overlay.set_text(citedj, "");
    store(overlay, cluster, 1000);
    store(overlay, blondel, 1000);
    store(overlay, weight, 0.01);
    store(overlay, npubl, 0);
    store(overlay, red, 235);
    store(overlay, blue, 235);
    store(overlay, green, 235);
  }
  overlay.close();
  core.close();
}

}  // namespace w2d
