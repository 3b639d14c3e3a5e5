// The record list "batch.txt": per core row, in record order, journal, year,
// volume, first page, first author and record key, each ended by "|".
#include <cstddef>
#include <string>
#include <string_view>

#include "import/stages.h"
#include "platform/index.h"
#include "platform/linefile.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

struct CoreFields {
  int nr, so, j9, py, vl, bp;
};

void append_value(std::string& line, std::string_view value) {
  line.append(rtrim(value));
  line.push_back('|');
}

void append_lower(std::string& line, std::string_view value) {
  for (char c : value) line.push_back(lower_byte(c));
}

// The author without commas, in lower case, without trailing blanks.
void append_author(std::string& line, std::string_view author) {
  const std::size_t start = line.size();
  for (char c : author) {
    if (c != ',') line.push_back(lower_byte(c));
  }
  while (line.size() > start && line.back() == ' ') line.pop_back();
  line.push_back('|');
}

}  // namespace

void record_list() {
  Table authors("au.dbf");
  const int author_nr = authors.field("nr", "C");
  const int author = authors.field("au", "C");
  const Index by_key = Index::build(authors, "nr", "nr.idx");

  LineFile list("batch.txt");

  Table core("core.dbf");
  const CoreFields f{core.field("nr", "C"), core.field("so", "C"), core.field("j9", "C"),
                     core.field("py", "C"), core.field("vl", "C"), core.field("bp", "C")};
  std::string line;
  for (; !core.eof(); core.skip()) {
    const std::string_view key = core.raw(f.nr);
    // The first author line of the record: equal keys stand in record order.
    std::string_view first_author;
    const std::size_t pos = by_key.seek(key);
    if (pos < by_key.size()) {
      authors.go_to(by_key.recno(pos));
      if (authors.raw(author_nr) == key) first_author = authors.raw(author);
    }

    std::string_view journal = rtrim(core.raw(f.so));
    if (contains(journal, "&")) journal = rtrim(core.raw(f.j9));

    line.clear();
    append_lower(line, journal);
    line.push_back('|');
    append_value(line, core.raw(f.py));
    append_value(line, core.raw(f.vl));
    append_value(line, core.raw(f.bp));
    append_author(line, first_author);
    append_value(line, key);
    list.line(line);
  }

  list.close();
  core.close();
  authors.close();
}

}  // namespace w2d
