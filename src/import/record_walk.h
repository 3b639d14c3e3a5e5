// The record walk shared by the four passes over the line table data.dbf:
// records begin at lines tagged exactly "PT "; the k-th record belongs to the
// k-th row of core.dbf. Lines before the first "PT " line are never read.
#pragma once

#include <string_view>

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

}  // namespace w2d
