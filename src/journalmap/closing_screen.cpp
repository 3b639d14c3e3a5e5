// The closing screen: where the map file goes, where the viewer and the full
// base map can be had, and the diversity, which also goes into "Rao.txt".
#include <string>

#include "journalmap/journalmap.h"
#include "platform/console.h"
#include "platform/text.h"

namespace w2d {

void closing_screen(double d) {
  Console& con = console();
  con.set_output(true);
  con.clear_row(1, 1);
  con.line("");
  con.line("   The output is contained in a file \"tavlo.txt\" which can be read ");
  con.line("   into VOSViewer. ");
  con.line("");
  con.line(std::string("   VOsViewer is freely available at ") + WOS2DBF_VIEWER_URL + " . ");
  con.line("");
  con.line("   The basemap (for all journals) can be downloaded at ");
  con.line(std::string("   ") + WOS2DBF_BASEMAP_URL + " .");
  con.line("");

  con.clear_row(15, 1);
  con.set_echo_file("Rao.txt");
  con.set_echo(true);
  con.line(" Rao-Stirling diversity is: " + std::string(ltrim(num_to_text(d, 8, 4))));
  con.line("");
  con.set_echo(false);
  con.set_echo_file("");
  con.line(" (This is also written to the file 'rao.txt'.) ");
  con.line("");
  con.wait_key(" Press any key ... > ");
}

}  // namespace w2d
