// The start procedure: the import, the journal overlay, the map file, the
// Rao-Stirling diversity and the closing screen, in this order.
#include <string>

#include "import/stages.h"
#include "journalmap/journalmap.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/text.h"

namespace w2d {

RunEnd start() {
  Console& con = console();
  const ImportEnd imported = import_records();
  con.reset();
  // Each step that runs out of memory names the file it makes.
  reporting_out_of_memory("cannot make", "overlay.dbf", journal_overlay);
  // Off here as well, for an import that ended at the retry question.
  con.set_output(false);
  reporting_out_of_memory("cannot make", "tavlo.txt", map_file);
  con.reset();
  con.set_output(true);
  const double d = reporting_out_of_memory("cannot make", "Rao.txt", rao_stirling);
  closing_screen(d);
  con.reset();
  return imported == ImportEnd::no_records ? RunEnd::no_records : RunEnd::complete;
}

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
