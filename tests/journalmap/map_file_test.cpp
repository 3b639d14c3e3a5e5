// Map file: the lines of "tavlo.txt" and "temp.txt", quoting of labels and
// titles, byte 26, and the block copy at every length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journalmap/fixtures.h"
#include "journalmap/journalmap.h"
#include "journalmap/stage_list.h"
#include "platform/console.h"
#include "support/console_fixture.h"
#include "support/test_support.h"

namespace w2d::test {
namespace {

using namespace fixtures;

// Both map files start with this line; temp.txt has one line feed before it.
const std::string kHeader = "id,label,description,x,y,normalized weight,cluster";

// An overlay row of the demo layout.
Row node(const std::string& id, const std::string& title, const std::string& citedj,
         const std::string& x, const std::string& y, const std::string& weight,
         const std::string& blondel) {
  // In layout order: id, title, citedj, x, y, weight, two fixed fields, blondel, and three colour
  // values of 235.
  return {id, title, citedj, x, y, weight, "1", "5", blondel, "235", "235", "235"};
}

// Each expected line reads id, label from citedj, description from title, x, y, weight and cluster
// from blondel.
struct MapCase {
  std::string name;
  std::vector<FieldSpec> layout;
  std::vector<Row> rows;
  // temp.txt keeps byte 26, while tavlo.txt drops it, as in the "byte 26" case.
  std::string temp;   // "temp.txt" after its line feed and header
  std::string tavlo;  // "tavlo.txt" after its header
};

std::vector<MapCase> map_cases() {
  // Numbers follow their field's width and decimals with the leading blanks dropped: id F 5.1
  // turns 12 into "12.0", x F 10.6 turns -0.25 into "-0.250000", and weight N 3.0 turns 1.2 into
  // "1"; y keeps four decimals, so 0.00004 gives "0.0000".
  std::vector<FieldSpec> formats = base_map_layout();
  formats[0] = {"id", 'F', 5, 1};
  formats[3] = {"x", 'F', 10, 6};
  formats[5] = {"weight", 'N', 3, 0};
  // Titles lose their trailing blanks while labels keep their leading ones; a value with a comma
  // or a double quote is wrapped in quotes, with each inner quote doubled.
  return {
      {"the example row", base_map_layout(),
       {node("12", "NATURE", "Nature", "0.1234", "-0.5", "0.5", "3")},
       "\n12,Nature,NATURE,0.1234,-0.5000,0.50,3",
       "\n12,Nature,NATURE,0.1234,-0.5000,0.50,3"},
      {"no rows: the bare 50-byte header", base_map_layout(), {}, "", ""},
      {"a journal without records after one with records", base_map_layout(),
       {node("12", "NATURE", "Nature", "0.1234", "-0.5", "0.5", "3"),
        node("7", "Cell", "", "1", "2", "0.01", "1000")},
       "\n12,Nature,NATURE,0.1234,-0.5000,0.50,3\n7,,Cell,1.0000,2.0000,0.01,1000",
       "\n12,Nature,NATURE,0.1234,-0.5000,0.50,3\n7,,Cell,1.0000,2.0000,0.01,1000"},
      {"commas and double quotes are quoted, leading blanks kept", base_map_layout(),
       {node("1", "Journal of X, Series A", "J \"X\"", "0", "0", "1", "2"),
        node("2", "The \"Best\" Journal   ", " Best, ", "0", "0", "1", "2"),
        node("3", "Plain", " Lbl", "0", "0", "1", "2")},
       "\n1,\"J \"\"X\"\"\",\"Journal of X, Series A\",0.0000,0.0000,1.00,2"
       "\n2,\" Best,\",\"The \"\"Best\"\" Journal\",0.0000,0.0000,1.00,2"
       "\n3, Lbl,Plain,0.0000,0.0000,1.00,2",
       "\n1,\"J \"\"X\"\"\",\"Journal of X, Series A\",0.0000,0.0000,1.00,2"
       "\n2,\" Best,\",\"The \"\"Best\"\" Journal\",0.0000,0.0000,1.00,2"
       "\n3, Lbl,Plain,0.0000,0.0000,1.00,2"},
      {"byte 26 reaches temp.txt only", base_map_layout(),
       {node("1", "Bad\x1aTitle", "\x1aL", "0", "0", "0.5", "4")},
       "\n1,\x1aL,Bad\x1aTitle,0.0000,0.0000,0.50,4",
       "\n1,L,BadTitle,0.0000,0.0000,0.50,4"},
      {"every number in its field's width and decimals", formats,
       {node("12", "T", "L", "-0.25", "0.00004", "1.2", "1000"),
        node("3", "U", "M", "123.4567894", "-0.00004", "0.01", "0")},
       "\n12.0,L,T,-0.250000,0.0000,1,1000\n3.0,M,U,123.456789,0.0000,0,0",
       "\n12.0,L,T,-0.250000,0.0000,1,1000\n3.0,M,U,123.456789,0.0000,0,0"},
  };
}

TEST(MapFile, WritesTheHeaderAndOneLinePerRowInRecordOrder) {
  for (const MapCase& c : map_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_table("overlay.dbf", c.layout, c.rows);
    map_file();
    EXPECT_EQ(read_file("temp.txt"), "\n" + kHeader + c.temp);
    EXPECT_EQ(read_file("tavlo.txt"), kHeader + c.tavlo);
  }
}

// Rows whose lines make "tavlo.txt" exactly `length` bytes long; titles of
// "x " pairs put blanks at many offsets, also at block ends.
std::vector<Row> rows_for_length(std::size_t length, std::string& text) {
  std::vector<Row> rows;
  text = kHeader;
  // Rows are added until the expected text reaches length, and each line is its fixed part plus a
  // title filling the room measured for it.
  for (int id = 1; text.size() < length; ++id) {
    const std::string fixed = "\n" + std::to_string(id) + ",," + ",0.0000,0.0000,0.01,1000";
    std::size_t room = length - text.size() - fixed.size();
    // Leave enough for one more row when this one cannot take all the rest.
    if (room > 100) room = std::min<std::size_t>(100, room - (fixed.size() + 2));
    std::string title;
    while (title.size() + 1 < room) title += (title.size() % 2 == 0) ? 'x' : ' ';
    title += 'z';
    rows.push_back(node(std::to_string(id), title, "", "0", "0", "0.01", "1000"));
    text += "\n" + std::to_string(id) + ",," + title + ",0.0000,0.0000,0.01,1000";
  }
  return rows;
}

TEST(MapFile, BlockBoundariesLeaveNoTrace) {
  bool blank_at_block_end = false;
  // These are lengths of the text after its first 9 bytes, chosen around multiples of 512.
  for (std::size_t after_first_9 : {480u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 1536u, 2048u}) {
    SCOPED_TRACE(after_first_9);
    TempDir dir;
    std::string expected;
    make_table("overlay.dbf", base_map_layout(), rows_for_length(9 + after_first_9, expected));
    ASSERT_EQ(expected.size(), 9 + after_first_9);
    // The positions 9 + 511, 9 + 1023, ... are the last bytes of each 512-byte stretch counted
    // from byte 9; the flag notes whether any of them holds a blank.
    for (std::size_t end = 9 + 511; end < expected.size(); end += 512)
      blank_at_block_end = blank_at_block_end || expected[end] == ' ';
    map_file();
    EXPECT_EQ(read_file("tavlo.txt"), expected);
  }
  // At least one length must put a blank at such a block end, or the test would never copy a block
  // ending in a blank.
  EXPECT_TRUE(blank_at_block_end);
}

// The map file's stage switches console output off: the start procedure
// relies on it being off from here until the closing screen.
using MapFileStage = ConsoleTest;

TEST_F(MapFileStage, SwitchesConsoleOutputOff) {
  TempDir dir;
  make_table("overlay.dbf", base_map_layout(), {node("12", "NATURE", "Nature", "0.1234", "-0.5", "0.5", "3")});
  MapRun run;
  // The stage is run through stage_entry rather than through map_file directly, so the test checks
  // that switching output off is part of the stage.
  run_stage(stage_entry(MapStage::map_file), run);
  EXPECT_FALSE(console().output());
  EXPECT_EQ(read_file("tavlo.txt"), kHeader + "\n12,Nature,NATURE,0.1234,-0.5000,0.50,3");
}

}  // namespace
}  // namespace w2d::test
