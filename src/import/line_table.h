// The line table data.dbf: one row per line of the working copy "data2.txt",
// the line's first three bytes (its tag) in `fieldn` and the rest (its value)
// in `data`. load_lines() writes it; the four passes read it.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/error.h"
#include "platform/table.h"

namespace w2d {

inline constexpr std::size_t kTagWidth = 3;
// The tag of a record's first line, and the tag of a line that goes on with
// the field of the line before.
inline constexpr std::string_view kRecordTag = "PT ";
inline constexpr std::string_view kContinuationTag = "   ";
// The split sign: the normalisation ends a 100-byte block that holds no line
// feed with it and goes on with the rest of the line on a continuation line,
// so a long line reaches the table as pieces, each but the last ending with
// the sign.
inline constexpr std::string_view kSplitSign = "|||";

// Field numbers of the value and the tag in the line table.
struct LineFields {
  int value;
  int tag;
};

// Finds `data` and `fieldn` by name. Throws Error when either is missing or
// not a character field, or when `fieldn` is not 3 wide.
inline LineFields line_fields(const Table& lines) {
  const LineFields f{lines.field("data", "C"), lines.field("fieldn", "C")};
  if (static_cast<std::size_t>(lines.fields()[static_cast<std::size_t>(f.tag)].width) != kTagWidth) {
    fail_file(lines.path(), "field FIELDN is not 3 wide");
  }
  return f;
}

}  // namespace w2d
