// dBASE bytes for the tests: tables as the format lays them out, built here
// from its rules, and an independent reader of the tables the program writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace w2d::test {

// A field as its descriptor holds it.
struct DbfField {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// `v` as 2 or 4 little-endian bytes.
std::string u16(std::uint32_t v);
std::string u32(std::uint32_t v);

// A table header: version, date bytes 1-3 zero (compare with masked()),
// record count, header and record lengths, byte 31 set to 1, a descriptor per
// field, 0Dh.
std::string dbf_header(unsigned char version, std::uint32_t count, const std::vector<DbfField>& fields);

// A whole table: version 03h (83h with a memo field), its header, the
// `records` (each with its deletion flag) and 1Ah behind the last one.
std::string dbf_file(const std::vector<DbfField>& fields, const std::vector<std::string>& records);

// `text` cut or filled with blanks to `width` bytes, as a character field holds it.
std::string pad(std::string_view text, std::size_t width);
// `text` right-aligned in `width` bytes, as a numeric field holds it.
std::string right(std::string_view text, std::size_t width);

// What a table file holds, read straight from its bytes by its header.
struct DbfFile {
  unsigned char version = 0;
  std::uint32_t count = 0;
  std::size_t header_length = 0, record_length = 0;
  std::vector<std::string> descriptors;  // "NAME T width decimals"
  std::vector<std::string> records;      // each with its deletion flag
};
DbfFile parse_dbf(const std::string& bytes);
DbfFile read_dbf(const std::string& path);

// The file at `path` with the date bytes 1-3 of its header zeroed, after
// checking that they hold a plausible date (2024 or later).
std::string masked(const std::string& path);

}  // namespace w2d::test
