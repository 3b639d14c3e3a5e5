// Text pass: the joined text fields of core.dbf (title, source, categories,
// keywords, funding, the abstract memo) and one au.dbf, af.dbf or em.dbf row
// per author, full-name or e-mail line; at the end au.idx on af.dbf.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "import/layouts.h"
#include "import/record_walk.h"
#include "import/stages.h"
#include "platform/index.h"
#include "platform/table.h"
#include "platform/text.h"

namespace w2d {
namespace {

// Tags whose line and continuation lines are joined into one core field.
struct JoinedTag {
  std::string_view tag;
  std::string_view field;
};
constexpr std::array<JoinedTag, 8> kJoinedTags = {{
    {"TI ", "ti"}, {"SC ", "sc"}, {"WC ", "wc"}, {"ID ", "id"},
    {"FU ", "fu"}, {"FX ", "fx"}, {"AB ", "ab"}, {"SO ", "so"},
}};

// Tags whose every line (the tagged one and its continuations) is a row.
struct ListTag {
  std::string_view tag;
  const char* table;
};
constexpr std::array<ListTag, 3> kListTags = {{
    {"AU ", "au.dbf"}, {"AF ", "af.dbf"}, {"EM ", "em.dbf"},
}};

// The largest position that `aunr` holds (9999): a longer run keeps it for
// its further rows.
constexpr auto kLastPosition = static_cast<long>(largest_whole(field_width(kAuthorLayout, "aunr")));

// One of the row-per-line tables with its field numbers.
struct ListTable {
  explicit ListTable(const char* path)
      : table(path), nr(table.field("nr", "C")), au(table.field("au", "C")),
        aunr(table.field("aunr", "N")) {}
  Table table;
  int nr;
  int au;
  int aunr;
};

}  // namespace

void text_pass() {
  Table lines("data.dbf");
  Table core("core.dbf");
  RecordWalk walk(lines, core);
  std::array<int, kJoinedTags.size()> joined_fields{};
  for (std::size_t i = 0; i < kJoinedTags.size(); ++i) {
    joined_fields[i] = core.field(kJoinedTags[i].field, kJoinedTags[i].field == "ab" ? "M" : "C");
  }

  std::array<ListTable, kListTags.size()> lists = {
      ListTable(kListTags[0].table), ListTable(kListTags[1].table), ListTable(kListTags[2].table)};
  for (ListTable& l : lists) l.table.zap();

  // Joined tags first, then the row-per-line tags.
  TagSet tags;
  for (const JoinedTag& t : kJoinedTags) tags.add(t.tag);
  for (const ListTag& t : kListTags) tags.add(t.tag);
  constexpr int kFirstList = static_cast<int>(kJoinedTags.size());

  std::string text;  // the text of a joined run
  text.reserve(1 << 14);
  std::string line;  // one line of a row-per-line run, its pieces joined
  line.reserve(512);

  while (walk.next_record()) {
    while (walk.in_record()) {
      const int found = tags.find(walk.tag());
      if (found < 0) {
        walk.next();
      } else if (found < kFirstList) {
        const auto joined = static_cast<std::size_t>(found);
        // The values of the run without their trailing blanks, joined by one
        // blank; the last value keeps its trailing blanks (they reach the
        // memo, while the character fields are cut to their width anyway).
        walk.take_run(text);
        // A line table with more records than core rows has no row to fill.
        if (!core.eof()) {
          const int field = joined_fields[joined];
          if (kJoinedTags[joined].field == "ab") {
            core.set_memo(field, text);
          } else {
            core.set_text(field, text);
          }
        }
      } else {
        ListTable& l = lists[static_cast<std::size_t>(found - kFirstList)];
        long position = 0;
        do {
          position = std::min(position + 1, kLastPosition);
          line.clear();
          walk.take_value(line);
          l.table.append_blank();
          l.table.set_text(l.nr, walk.vnr());
          // The value cut to the width of `au` and blank-filled is the
          // value without trailing blanks cut and filled the same way.
          l.table.set_text(l.au, line);
          l.table.set_number(l.aunr, static_cast<double>(position));
        } while (walk.continues());
      }
    }
  }

  Index::build(lists[1].table, "au", "au.idx");
  for (ListTable& l : lists) l.table.close();
  core.close();
  lines.close();
}

}  // namespace w2d
