// The import driver: explanation, the input check with its retry question,
// then the import's stages in the order of their list.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "import/stage_list.h"
#include "platform/bytefile.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/table.h"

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

// Whether there is an entry "data.txt" of any kind. Only a missing name
// leads to the retry question; anything else of that name (a folder, a file
// that cannot be read) is opened and read, and the error report says what is
// wrong with it.
bool input_present() {
  const std::string path(kInput);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Asks until "data.txt" is there or the user gives up; true when it is there.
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
    if (input_present()) return true;
  }
}

// A "data.txt" that exists but cannot be opened or read ends the run with the
// error report before any working or output file is created or replaced. The
// check reads ahead through the descriptor that the normalisation reads on,
// so the bytes it takes are not lost (a pipe gives its bytes only once).
void check_input_readable(ByteReader& in) { in.read_ahead(); }

// The core pass makes one core.dbf row per record: none means that no line
// of "data.txt" begins a record.
ImportEnd records_found() {
  Table core("core.dbf");
  const bool none = core.count() == 0;
  core.close();
  return none ? ImportEnd::no_records : ImportEnd::records;
}

// The driver runs the normalisation itself, on the input it has checked.
static_assert(kImportStages.front().stage == ImportStage::normalise &&
                  kImportStages.front().opening == Opening::none,
              "the normalisation is the first stage and needs no opening");

}  // namespace

ImportEnd import_records() {
  Console& con = console();
  con.reset();
  con.clear_screen();
  for (std::string_view text : kExplanation) con.line(text);
  con.wait_key("Any key >");

  if (!input_present() && !ask_for_input()) {
    con.reset();
    return ImportEnd::given_up;
  }
  {
    ByteReader input{std::string(kInput)};
    check_input_readable(input);
    con.set_output(false);
    reporting_out_of_memory("cannot make", stage_entry(ImportStage::normalise).makes,
                            [&input] { normalise_input(input); });
  }
  run_import_stages(ImportStage::generate, kLastImportStage);
  return records_found();
}

}  // namespace w2d
