// The record walk shared by the four passes over the line table data.dbf:
// records begin at lines tagged exactly "PT "; the k-th record belongs to the
// k-th row of core.dbf. Lines before the first "PT " line are never read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
