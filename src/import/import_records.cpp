// The import driver: explanation, the input check with its retry question,
// then the import's stages in the order of their list.
#include <string>
#include <string_view>

#include "import/stage_list.h"
#include "platform/bytefile.h"
#include "platform/console.h"

namespace w2d {

namespace {

constexpr std::string_view kInput = "data.txt";

constexpr std::string_view kExplanation[] = {
    "",
    "The data are from the Web-of-Science in the format \"Save to File\".",
    "The program assumes a file with input and with the name \"data.txt\".",
    "",
    "Note that the default \"savedrecs.txt\" is too long a filename for this ",
    "program to handle. Rename it into \"data.txt\", please.",
    "",
    "The output is the organization of this information in files which allow for ",
    "relational database management (e.g., MS Access) or separate analysis as ",
    "spreadsheets. These files are in the dBASE-format.",
    "",
    "The program uses a lot of diskspace which is given free thereafter.",
    "Without sufficient diskspace an error is generated and the routine stops.",
    "",
};

// Asks until "data.txt" exists or the user gives up; true when it exists.
// The answer is one character (of one or more bytes). It is tested before
// the file, so "n" ends even when the file has appeared meanwhile. At the end
// of input the answer is "N".
bool ask_for_input() {
  Console& con = console();
  std::string v1 = " ";
  con.clear_screen();
  for (;;) {
    con.say(10, 10, " There is no file data.txt");
    con.say(11, 10, " Retry? (Y/N) ");
    v1 = con.input_char(con.cursor_row(), con.cursor_col() + 1, v1, "N");
    if (v1 == "n" || v1 == "N") return false;
    if (file_exists(std::string(kInput))) return true;
  }
}

// A "data.txt" that exists but cannot be opened or read ends the run with the
// error report before any working or output file is created or replaced.
void check_input_readable() {
  ByteReader in(std::string(kInput), 4096);
  char first = 0;
  in.read(&first, 1);
}

}  // namespace

void import_records() {
  Console& con = console();
  con.reset();
  con.clear_screen();
  for (std::string_view text : kExplanation) con.line(text);
  con.wait_key("Any key >");

  if (!file_exists(std::string(kInput)) && !ask_for_input()) {
    con.reset();
    return;
  }
  check_input_readable();
  con.set_output(false);

  run_import_stages();
}

}  // namespace w2d
