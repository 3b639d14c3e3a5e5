// The import driver: the explanation, the retry question while "data.txt" is
// missing, then the import's stages in the order of their list.
#include <string>
#include <string_view>

#include "import/explanation.h"
#include "import/stage_list.h"
#include "platform/bytefile.h"
#include "platform/console.h"
#include "platform/table.h"

namespace w2d {

namespace {

constexpr std::string_view kInput = "data.txt";

// Whether there is a "data.txt" of any kind. Only a missing name leads to
// the retry question; anything else of that name (a folder, a file that
// cannot be read) is opened and read by the normalisation, and the error
// report says what is wrong with it.
bool input_present() { return file_exists(std::string(kInput)); }

// The explanation screen: the explanation, then a key.
void explain() {
  Console& con = console();
  con.clear_screen();
  for (std::string_view text : kExplanation) con.line(text);
  con.wait_key(kExplanationPrompt);
}

// Asks until "data.txt" is there or the user gives up; true when it is there.
// The answer is one character (of one or more bytes). It is tested before
// the file, so "n" ends even when the file has appeared meanwhile. At the end
// of input the answer is "N".
bool ask_for_input() {
  Console& con = console();
  std::string answer = " ";
  con.clear_screen();
  for (;;) {
    con.say(10, 10, " There is no file data.txt");
    con.say(11, 10, " Retry? (Y/N) ");
    answer = con.input_char(con.cursor_row(), con.cursor_col() + 1, answer, "N");
    if (answer == "n" || answer == "N") return false;
    if (input_present()) return true;
  }
}

// The core pass makes one core.dbf row per record: none means that no line
// of "data.txt" begins a record.
ImportEnd records_found() {
  Table core("core.dbf");
  const bool none = core.count() == 0;
  core.close();
  return none ? ImportEnd::no_records : ImportEnd::records;
}

}  // namespace

ImportEnd import_records() {
  explain();
  if (!input_present() && !ask_for_input()) return ImportEnd::given_up;
  run_import_stages();
  return records_found();
}

}  // namespace w2d
