// The console as a test starts with it and leaves it.
#include "support/console_fixture.h"

#include "platform/console.h"

namespace w2d::test {

void ConsoleTest::SetUp() {
  Console& c = console();
  c.set_terminal(false);
  c.set_transcript(nullptr);
  c.set_output(true);
  c.reset();
  c.clear_screen();
  c.set_keys([this] { return next_key(); });
}

void ConsoleTest::TearDown() {
  Console& c = console();
  c.set_keys(nullptr);
  c.set_transcript(nullptr);
  c.set_output(true);
  c.reset();
}

}  // namespace w2d::test
