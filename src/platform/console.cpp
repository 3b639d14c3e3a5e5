// Placeholder until the console is built.
#include "platform/console.h"

#include "platform/bytefile.h"

namespace w2d {

Console::Console() = default;
Console::~Console() = default;
void Console::restore_terminal() {}

Console& console() {
  static Console instance;
  return instance;
}

}  // namespace w2d
