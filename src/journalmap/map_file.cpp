// The map file: overlay.dbf as the comma-separated node list "tavlo.txt" that
// the map viewer reads, written line by line into "temp.txt" (each line after
// an LF) and then copied in blocks.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "journalmap/journalmap.h"
#include "platform/bytefile.h"
#include "platform/linefile.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {

namespace {

constexpr std::string_view kHeader = "id,label,description,x,y,normalized weight,cluster";

// A numeric field of the current row in the field's own width and decimals,
// without leading blanks.
void append_field_number(std::string& line, const Table& table, int field) {
  const Field& f = table.fields()[static_cast<std::size_t>(field)];
  const std::size_t start = line.size();
  append_num(line, table.number(field), f.width, f.decimals);
  const std::size_t digits = line.find_first_not_of(' ', start);
  line.erase(start, (digits == std::string::npos ? line.size() : digits) - start);
}

// A text value; one holding a comma or a double quote is put in double quotes
// with its double quotes doubled, so that CSV readers (and the viewer) keep it
// in one column.
void append_text(std::string& line, std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos) {
    line.append(text);
    return;
  }
  line.push_back('"');
  for (char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// "temp.txt" -> "tavlo.txt": the first 10 bytes without their line breaks and
// trailing blanks, then blocks of 512 bytes without byte 26, the last (short)
// block without trailing blanks.
void copy_map(const std::string& from, const std::string& to) {
  ByteReader in(from);
  ByteWriter out(to);
  std::string buffer(10, ' ');
  in.read(&buffer[0], buffer.size());
  buffer = replace_all(replace_all(buffer, "\r\n", ""), "\n", "");
  out.write(rtrim(buffer));

  constexpr std::size_t kBlock = 512;
  for (;;) {
    buffer.assign(kBlock, ' ');
    const std::size_t got = in.read(&buffer[0], kBlock);
    buffer.erase(std::remove(buffer.begin(), buffer.end(), '\x1a'), buffer.end());
    if (got < kBlock) {
      out.write(rtrim(buffer));
      break;
    }
    out.write(buffer);
  }
  out.close();
}

}  // namespace

void map_file() {
  Table overlay("overlay.dbf");
  const int id = overlay.field("id", "NF");
  const int citedj = overlay.field("citedj", "C");
  const int title = overlay.field("title", "C");
  const int x = overlay.field("x", "NF");
  const int y = overlay.field("y", "NF");
  const int weight = overlay.field("weight", "NF");
  const int blondel = overlay.field("blondel", "NF");

  LineFile temp("temp.txt");
  temp.line(kHeader);
  std::string line;
  for (overlay.go_top(); !overlay.eof(); overlay.skip()) {
    line.clear();
    append_field_number(line, overlay, id);
    line.push_back(',');
    append_text(line, overlay.text(citedj));
    line.push_back(',');
    append_text(line, overlay.text(title));
    line.push_back(',');
    append_field_number(line, overlay, x);
    line.push_back(',');
    append_field_number(line, overlay, y);
    line.push_back(',');
    append_field_number(line, overlay, weight);
    line.push_back(',');
    append_field_number(line, overlay, blondel);
    temp.line(line);
  }
  temp.close();
  overlay.close();

  copy_map("temp.txt", "tavlo.txt");
}

}  // namespace w2d
