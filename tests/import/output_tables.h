// Test helpers for the output stages: input tables built through the table
// layer, and an independent reader of the dBASE files the stages write, so
// that expected rows can be compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/stages.h"
#include "platform/table.h"
#include "support/test_support.h"

namespace w2d::test::outputs {

// A text padded with blanks (or cut) to `width` bytes, as a field stores it.
inline std::string pad(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// A whole number right-aligned in `width` bytes, as a numeric field stores it.
inline std::string num(long value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width - digits.size(), ' ') + digits;
}

// What a .dbf file holds, read straight from its bytes.
struct DbfFile {
  unsigned char version = 0;
  std::uint32_t count = 0;
  std::size_t header_length = 0, record_length = 0;
  std::vector<std::string> descriptors;  // "NAME T width dec"
  std::vector<std::string> records;      // each with its deletion flag
};

inline std::size_t le(const std::string& b, std::size_t at, std::size_t n) {
  std::size_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::size_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

inline DbfFile read_dbf(const std::string& path) {
  const std::string b = read_file(path);
  DbfFile f;
  f.version = static_cast<unsigned char>(b.at(0));
  f.count = static_cast<std::uint32_t>(le(b, 4, 4));
  f.header_length = le(b, 8, 2);
  f.record_length = le(b, 10, 2);
  for (std::size_t at = 32; at + 32 <= f.header_length && b.at(at) != '\r'; at += 32) {
    std::string name = b.substr(at, 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    f.descriptors.push_back(name + " " + b[at + 11] + " " + std::to_string(le(b, at + 16, 1)) + " " +
                            std::to_string(le(b, at + 17, 1)));
  }
  for (std::uint32_t i = 0; i < f.count; ++i) f.records.push_back(b.substr(f.header_length + i * f.record_length, f.record_length));
  return f;
}

// The line table data.dbf with the given (tag, value) lines.
inline void make_lines(const std::vector<std::pair<std::string, std::string>>& lines) {
  Table t = create_table("data.dbf", {{"data", 'C', 210, 0}, {"fieldn", 'C', 3, 0}});
  for (const auto& [tag, value] : lines) {
    t.append_blank();
    t.set_text(1, tag);
    t.set_text(0, value);
  }
  t.close();
}

// One core row: field name -> value ("ab" goes to the memo).
using Row = std::vector<std::pair<std::string, std::string>>;

// core.dbf (with core.dbt) holding `rows`; each row's "nr" defaults to n<k>.
inline void make_core(const std::vector<Row>& rows) {
  Table t = create_table("core.dbf", core_table_fields());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    t.append_blank();
    t.set_text(t.field("nr"), "n" + std::to_string(k + 1));
    for (const auto& [name, value] : rows[k]) {
      if (name == "ab") {
        t.set_memo(t.field(name), value);
      } else {
        t.set_text(t.field(name), value);
      }
    }
  }
  t.close();
}

// A table of the author layout (nr C 8, au C 80, aunr N 4) holding (key, text)
// rows; positions stay blank.
inline void make_author_table(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& rows) {
  Table t = create_table(path, {{"nr", 'C', 8, 0}, {"au", 'C', 80, 0}, {"aunr", 'N', 4, 0}});
  for (const auto& [key, text] : rows) {
    t.append_blank();
    t.set_text(0, key);
    t.set_text(1, text);
  }
  t.close();
}

// The empty cited-reference table of a fresh import.
inline void make_reference_table() {
  create_table("cr.dbf", {{"nr", 'C', 8, 0}, {"cr", 'C', 90, 0}, {"journalcr", 'C', 40, 0}, {"doi", 'C', 90, 0}})
      .close();
}

}  // namespace w2d::test::outputs
