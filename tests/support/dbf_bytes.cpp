// dBASE bytes for the tests.
#include "support/dbf_bytes.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace w2d::test {

// Writes the least significant byte first, e.g. 0x01020304 gives the bytes 04 03 02 01.
std::string u32(std::uint32_t v) {
  std::string s(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// Keeps the low two of those bytes, so any bits above 0xFFFF are dropped.
std::string u16(std::uint32_t v) { return u32(v).substr(0, 2); }

// record_length starts at 1 for the deletion flag, so fields of widths 10 and 5 give 16. The
// header length is 32 fixed bytes, plus 32 per descriptor, plus the 0Dh terminator: two fields
// give 97.
std::string dbf_header(unsigned char version, std::uint32_t count, const std::vector<DbfField>& fields) {
  std::uint32_t record_length = 1;
  for (const DbfField& f : fields) record_length += static_cast<std::uint32_t>(f.width);
  std::string h;
  h += static_cast<char>(version);
  // The three zero bytes are the date bytes that masked() zeroes in the program's files.
  h += std::string(3, '\0');
  h += u32(count);
  h += u16(static_cast<std::uint32_t>(32 * fields.size() + 33));
  h += u16(record_length);
  h += std::string(19, '\0');
  h += '\x01';
  for (const DbfField& f : fields) {
    std::string name = f.name;
    // The name is cut or NUL-padded to exactly 11 bytes.
    name.resize(11, '\0');
    h += name;
    h += f.type;
    h += std::string(4, '\0');
    // Width and decimals are single bytes, so values above 255 wrap.
    h += static_cast<char>(f.width);
    h += static_cast<char>(f.decimals);
    h += std::string(14, '\0');
  }
  h += '\x0d';
  return h;
}

std::string dbf_file(const std::vector<DbfField>& fields, const std::vector<std::string>& records) {
  bool memo = false;
  // Any single 'M' field selects the memo version.
  for (const DbfField& f : fields) memo = memo || f.type == 'M';
  std::string file = dbf_header(memo ? 0x83 : 0x03, static_cast<std::uint32_t>(records.size()), fields);
  for (const std::string& r : records) file += r;
  // With no records, the file ends at the header's 0Dh and carries no 1Ah.
  if (!records.empty()) file += '\x1a';
  return file;
}

// "abc" at width 5 gives "abc  ", and "abcdef" at width 3 gives "abc".
std::string pad(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// This never cuts: "7" at width 3 gives "  7", and text wider than `width` is returned whole.
std::string right(std::string_view text, std::size_t width) {
  return text.size() >= width ? std::string(text) : std::string(width - text.size(), ' ') + std::string(text);
}

namespace {

// b.at throws std::out_of_range when fewer than n bytes remain, so a short file ends the test with
// an exception.
std::size_t le(const std::string& b, std::size_t at, std::size_t n) {
  std::size_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::size_t{static_cast<unsigned char>(b.at(at + i))} << (8 * i);
  return v;
}

}  // namespace

DbfFile parse_dbf(const std::string& b) {
  DbfFile f;
  f.version = static_cast<unsigned char>(b.at(0));
  f.count = static_cast<std::uint32_t>(le(b, 4, 4));
  f.header_length = le(b, 8, 2);
  f.record_length = le(b, 10, 2);
  // Descriptors are read in 32-byte steps from offset 32. Reading stops when the next one would
  // not fit within header_length or begins with 0Dh.
  for (std::size_t at = 32; at + 32 <= f.header_length && b.at(at) != '\r'; at += 32) {
    std::string name = b.substr(at, 11);
    name.resize(name.find('\0') == std::string::npos ? 11 : name.find('\0'));
    f.descriptors.push_back(name + " " + b.at(at + 11) + " " + std::to_string(le(b, at + 16, 1)) + " " +
                            std::to_string(le(b, at + 17, 1)));
  }
  for (std::uint32_t i = 0; i < f.count; ++i) {
    // Records are located by the header's own lengths, not by counting descriptors. A record cut
    // short by the file's end comes back shorter.
    f.records.push_back(b.substr(f.header_length + i * f.record_length, f.record_length));
  }
  return f;
}

DbfFile read_dbf(const std::string& path) { return parse_dbf(read_file(path)); }

std::string masked(const std::string& path) {
  std::string s = read_file(path);
  // A file shorter than 4 bytes is returned unchanged and unchecked.
  if (s.size() >= 4) {
    EXPECT_GE(static_cast<unsigned char>(s[1]), 124) << path;  // 2024 or later
    EXPECT_GE(s[2], 1) << path;
    EXPECT_LE(s[2], 12) << path;
    EXPECT_GE(s[3], 1) << path;
    EXPECT_LE(s[3], 31) << path;
    // Zeroing bytes 1-3 lets the file compare equal to dbf_header output.
    s.replace(1, 3, 3, '\0');
  }
  return s;
}

}  // namespace w2d::test
