// Line table load: one data.dbf row per line of the working copy "data2.txt",
// the tag (the line's first three bytes) in `fieldn` and the rest in `data`.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "import/line_table.h"
#include "import/stages.h"
#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/table.h"

namespace w2d {
namespace {

// Builds the line table's rows in one reusable record buffer: the deletion
// flag, the value and the tag, at the offsets the header gives.
class RowWriter {
 public:
  explicit RowWriter(Table& table) : table_(table) {
    const LineFields f = line_fields(table);
    value_ = table.fields()[static_cast<std::size_t>(f.value)];
    tag_ = table.fields()[static_cast<std::size_t>(f.tag)];
    std::size_t size = 1;
    for (const Field& field : table.fields()) size += static_cast<std::size_t>(field.width);
    record_.assign(size, ' ');
  }

  // One row for one line, its line break already removed. The tag takes the
  // line's first three bytes, the value its bytes from the fourth up to the
  // width of `data` (210), so a value holds at most 207 bytes of its line.
  // normalise_input() breaks every line at the end of a 100-byte block
  // without line feed, so the lines it writes are shorter and lose no byte.
  void add(std::string_view line) {
    char* tag = &record_[tag_.offset];
    char* value = &record_[value_.offset];
    const std::size_t value_width = static_cast<std::size_t>(value_.width);
    const std::size_t tag_len = std::min(line.size(), kTagWidth);
    std::memcpy(tag, line.data(), tag_len);
    std::memset(tag + tag_len, ' ', kTagWidth - tag_len);
    const std::size_t value_len = line.size() > kTagWidth ? std::min(line.size(), value_width) - kTagWidth : 0;
    std::memcpy(value, line.data() + tag_len, value_len);
    std::memset(value + value_len, ' ', value_width - value_len);
    table_.append_blank();
    table_.set_record(record_);
  }

 private:
  Table& table_;
  Field value_;
  Field tag_;
  std::string record_;
};

// The line without its trailing run of CR, LF and Ctrl-Z bytes.
std::string_view strip_line_end(std::string_view line) {
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n' || line[n - 1] == '\x1A')) --n;
  return line.substr(0, n);
}

}  // namespace

void load_lines() { load_lines(std::size_t{1} << 20); }

void load_lines(std::size_t chunk_size) {
  Table lines("data.dbf");
  lines.zap();
  RowWriter rows(lines);

  ByteReader in("data2.txt");
  // A chunk of no bytes would read nothing and end the load at once.
  chunk_size = std::max<std::size_t>(chunk_size, 1);
  const std::unique_ptr<char[]> chunk(new char[chunk_size]);  // not zero-filled: small files touch little
  std::string carry;                                          // the start of a line that runs past the chunk
  for (;;) {
    const std::size_t got = in.read(chunk.get(), chunk_size);
    if (got == 0) break;
    std::string_view rest(chunk.get(), got);
    for (;;) {
      const std::size_t lf = rest.find('\n');
      if (lf == std::string_view::npos) {
        carry.append(rest);
        break;
      }
      if (carry.empty()) {
        rows.add(strip_line_end(rest.substr(0, lf)));
      } else {
        carry.append(rest.substr(0, lf));
        rows.add(strip_line_end(carry));
        carry.clear();
      }
      rest.remove_prefix(lf + 1);
    }
  }
  // Bytes after the last LF form one more line.
  if (!carry.empty()) rows.add(strip_line_end(carry));

  lines.go_top();
  lines.close();
}

}  // namespace w2d
