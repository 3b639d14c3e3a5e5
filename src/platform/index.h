// Indexes over a table: keys computed once from a key expression, ordered as
// strings of unsigned bytes (each key padded with blanks to the key width),
// equal keys in record order, and written to an index file in the working
// folder.
//
// Supported key expressions (case-insensitive, blanks ignored): a field name
// ("au"), "upper(<field>)" and "upper(substr(<field>,1,<n>))".
//
// Index file format (little-endian): the 8 bytes "W2DIDX1\n"; u32 length of
// the expression text, then the text; u32 key width; u32 entry count; then
// per entry in index order: u32 record number and the key (key width bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace w2d {

class Table;

class Index {
 public:
  // Builds the index over every row of `table` (deleted rows included) and
  // writes it to `path`, replacing an earlier file. The table's position is
  // left on the first row in index order (the end when it has no rows).
  static Index build(Table& table, std::string_view expression, const std::string& path);

  std::size_t size() const { return recnos_.size(); }
  std::size_t key_width() const { return width_; }
  std::uint32_t recno(std::size_t pos) const { return recnos_[pos]; }
  std::string_view key(std::size_t pos) const { return std::string_view(keys_.data() + pos * width_, width_); }
  // The first position in index order whose key matches `value` over the
  // shorter of the two lengths; size() when none matches. An empty value
  // finds the first key.
  std::size_t seek(std::string_view value) const;

 private:
  std::size_t width_ = 0;
  std::string keys_;  // key of position i at i * width_
  std::vector<std::uint32_t> recnos_;
};

}  // namespace w2d
