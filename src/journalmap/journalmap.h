// The journal map: the stages that run after the import, on core.dbf and the
// base map tavlo.dbf. stage_list.h gives their order and what opens each.
#pragma once

namespace w2d {

// core.dbf + tavlo.dbf -> overlay.dbf (so1.idx, so3.idx).
void journal_overlay();
// overlay.dbf -> "temp.txt" -> "tavlo.txt".
void map_file();
// The Rao-Stirling diversity of overlay.dbf.
double rao_stirling();
// The closing screen with the diversity `d`; writes "Rao.txt". It switches
// console output on.
void closing_screen(double d);

}  // namespace w2d
