// The record walk shared by the four passes over the line table data.dbf:
// records begin at lines tagged exactly "PT "; the k-th record belongs to the
// k-th row of core.dbf. Lines before the first "PT " line are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/table.h"

namespace w2d {

// Field numbers of the line table data.dbf (data C 210, fieldn C 3).
inline constexpr int kLineValue = 0;
inline constexpr int kLineTag = 1;
inline constexpr std::string_view kRecordTag = "PT ";

// Moves `lines` to its first row and then to the first line whose tag is
// exactly "PT ". Returns false (the table at its end) when there is none.
inline bool find_first_record(Table& lines) {
  for (lines.go_top(); !lines.eof(); lines.skip()) {
    if (lines.raw(kLineTag) == kRecordTag) return true;
  }
  return false;
}

// Which of a list of tags ("AU ", "TI ", ...: two bytes and a blank) a line's
// tag is, with one table lookup on its first two bytes.
class TagSet {
 public:
  TagSet() : slots_(1u << 16, 0) {}
  explicit TagSet(std::initializer_list<std::string_view> tags) : TagSet() {
    for (std::string_view t : tags) add(t);
  }
  // Adds a tag at the next position (at most 255 tags).
  void add(std::string_view tag) { slots_[slot(tag)] = ++count_; }
  // The tag's position in the list, or -1 when it is none of them.
  int find(std::string_view tag) const {
    if (tag.size() != 3 || tag[2] != ' ') return -1;
    return static_cast<int>(slots_[slot(tag)]) - 1;
  }

 private:
  static std::size_t slot(std::string_view tag) {
    return static_cast<std::size_t>(static_cast<unsigned char>(tag[0])) << 8 |
           static_cast<unsigned char>(tag[1]);
  }
  std::vector<std::uint8_t> slots_;
  std::uint8_t count_ = 0;
};

// The key `nr` is "n" and the record number in an 8-byte field, so a set may
// hold at most this many records.
inline constexpr unsigned long kMaxRecords = 9999999;

// Sets `key` to the key of record `number` ("n1", "n2", ...). A number past
// kMaxRecords throws Error: its key would be cut and clash with another.
inline void record_key(unsigned long number, std::string& key) {
  if (number > kMaxRecords) {
    throw Error("core.dbf: more than 9999999 records; the record key nr holds at most seven digits");
  }
  key.assign(1, 'n');
  char digits[8];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (n > 0) key += digits[--n];
}

}  // namespace w2d
