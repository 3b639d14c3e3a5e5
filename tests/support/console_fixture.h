// The fixture of the tests that work with the program's console: it draws on
// no terminal and writes no plain-text rendering, console output is on, echo
// is off with no echo file, the screen is clear, and the keys are the test's
// (next_key). At the end the console has its own keys again, console output
// on and no echo file, as the next test expects it.
#pragma once

#include <gtest/gtest.h>

namespace w2d::test {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The next byte of the keys the user presses, -1 when no more will come (the
  // end of input); by default there are none.
  virtual int next_key() { return -1; }
};

}  // namespace w2d::test
