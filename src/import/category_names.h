// The fixed list of Web of Science subject categories whose records are
// counted into wc10.dbf and "wc10.vec".
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace w2d {

inline constexpr std::size_t kCategoryCount = 224;

// Upper case, distinct, in ascending byte order when each is padded with
// blanks to 60 bytes, so the index on the names keeps the list order.
extern const std::array<std::string_view, kCategoryCount> kCategoryNames;

}  // namespace w2d
