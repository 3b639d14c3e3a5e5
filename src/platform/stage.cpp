// The openings of the stages: the console's state before each.
#include "platform/stage.h"

#include "platform/console.h"

namespace w2d {

void open_stage(Opening opening) {
  Console& con = console();
  switch (opening) {
    case Opening::none:
      break;
    case Opening::reset:
      con.reset();
      break;
    case Opening::reset_and_clear:
      con.reset();
      con.clear_screen();
      break;
    case Opening::output_off:
      con.set_output(false);
      break;
  }
}

}  // namespace w2d
