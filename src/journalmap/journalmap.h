// The journal map: the start procedure and the stages it runs after the import.
#pragma once

namespace w2d {

// How a run that ends without error went.
enum class RunEnd {
  complete,    // from the records of "data.txt", or from earlier tables
  no_records,  // "data.txt" holds no record: the tables are empty
};

// The start procedure: import, overlay, map file, diversity, closing screen.
RunEnd start();

// core.dbf + tavlo.dbf -> overlay.dbf (so1.idx, so3.idx).
void journal_overlay();
// overlay.dbf -> "temp.txt" -> "tavlo.txt".
void map_file();
// The Rao-Stirling diversity of overlay.dbf.
double rao_stirling();
// The closing screen with the diversity `d`; writes "Rao.txt".
void closing_screen(double d);

}  // namespace w2d
