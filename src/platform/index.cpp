// Index building (keys in one flat buffer, record numbers sorted by key and
// then by record number), the prefix seek, and the index file.
#include "platform/index.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/byte_order.h"
#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

struct KeyExpression {
  std::string field;
  bool upper = false;
  std::size_t length = 0;  // 0: the whole field
};

bool take(std::string& s, std::string_view prefix) {
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  s.erase(0, prefix.size());
  return true;
}

bool take_suffix(std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  s.erase(s.size() - suffix.size());
  return true;
}

// "field", "upper(field)" or "upper(substr(field,1,n))", in any case and
// with any blanks.
KeyExpression parse(std::string_view expression, const std::string& path) {
  std::string s;
  for (char c : expression) {
    if (c != ' ') s.push_back(lower_byte(c));
  }
  KeyExpression k;
  auto bad = [&]() { fail_file(path, "cannot index on \"" + std::string(expression) + "\""); };
  if (take(s, "upper(")) {
    if (!take_suffix(s, ")")) bad();
    k.upper = true;
    if (take(s, "substr(")) {
      if (!take_suffix(s, ")")) bad();
      const std::size_t comma = s.find(',');
      if (comma == std::string::npos || s.compare(comma, 3, ",1,") != 0) bad();
      const std::string n = s.substr(comma + 3);
      if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos) bad();
      k.length = std::stoul(n);
      if (k.length == 0) bad();
      s.erase(comma);
    }
  }
  if (s.empty() || s.find_first_of("(),") != std::string::npos) bad();
  k.field = s;
  return k;
}

void write_u32(ByteWriter& out, std::uint32_t v) {
  char b[4];
  put_u32(b, v);
  out.write(std::string_view(b, 4));
}

}  // namespace

// The keys and the sort take memory in proportion to the table's row count,
// which a damaged table may claim in the millions: when that does not fit,
// the report names the table.
Index Index::build(Table& table, std::string_view expression, const std::string& path) try {
  const KeyExpression k = parse(expression, table.path());
  const int field = table.field(k.field);
  const auto field_width = static_cast<std::size_t>(table.fields()[static_cast<std::size_t>(field)].width);
  const std::size_t width = k.length == 0 ? field_width : std::min(field_width, k.length);

  const std::uint32_t n = table.count();
  std::string keys(std::size_t{n} * width, ' ');
  char* p = keys.data();
  for (table.go_top(); !table.eof(); table.skip()) {
    std::memcpy(p, table.raw(field).data(), width);
    if (k.upper) {
      for (std::size_t i = 0; i < width; ++i) p[i] = upper_byte(p[i]);
    }
    p += width;
  }

  // Sort on the first eight key bytes held beside the record number (one
  // cache line holds several entries); only equal prefixes compare the rest
  // of the keys, and equal keys fall back to record order.
  struct Entry {
    std::uint64_t prefix;
    std::uint32_t recno;
  };
  std::vector<Entry> entries(n);
  const char* base = keys.data();
  const std::size_t head = std::min<std::size_t>(8, width);
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto* key = reinterpret_cast<const unsigned char*>(base + std::size_t{i} * width);
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < head ? key[b] : 0u);
    entries[i] = Entry{prefix, i + 1};
  }
  std::sort(entries.begin(), entries.end(), [base, width, head](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (width > head) {
      const int c = std::memcmp(base + std::size_t{a.recno - 1} * width + head,
                                base + std::size_t{b.recno - 1} * width + head, width - head);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  });

  Index index;
  index.width_ = width;
  index.recnos_.resize(n);
  index.keys_.resize(keys.size());
  for (std::size_t i = 0; i < n; ++i) {
    index.recnos_[i] = entries[i].recno;
    std::memcpy(index.keys_.data() + i * width, base + std::size_t{entries[i].recno - 1} * width, width);
  }
  std::vector<Entry>().swap(entries);

  ByteWriter out(path);
  out.write(std::string_view("W2DIDX1\n", 8));
  write_u32(out, static_cast<std::uint32_t>(expression.size()));
  out.write(expression);
  write_u32(out, static_cast<std::uint32_t>(width));
  write_u32(out, n);
  for (std::size_t i = 0; i < n; ++i) {
    write_u32(out, index.recnos_[i]);
    out.write(index.key(i));
  }
  out.close();

  table.go_to(n == 0 ? 0 : index.recnos_[0]);
  return index;
} catch (const std::bad_alloc&) {
  fail_out_of_memory("cannot index", table.path());
}

std::size_t Index::seek(std::string_view value) const {
  const std::size_t len = std::min(value.size(), width_);
  const std::size_t n = recnos_.size();
  if (len == 0) return 0;
  // Keys that match over len bytes lie together; find the first of them.
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (std::memcmp(keys_.data() + mid * width_, value.data(), len) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < n && std::memcmp(keys_.data() + lo * width_, value.data(), len) == 0) return lo;
  return n;
}

}  // namespace w2d
