// The program's entry: starts the console, runs the start procedure and turns
// any error into the one-line error report with exit status 1.
#include <cstdio>
#include <exception>

#include "journalmap/journalmap.h"
#include "platform/console.h"
#include "platform/error.h"

int main() {
  try {
    w2d::start();
  } catch (const w2d::Error& e) {
    w2d::console().restore_terminal();
    std::fprintf(stderr, "wos2dbf: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    w2d::console().restore_terminal();
    std::fprintf(stderr, "wos2dbf: %s\n", e.what());
    return 1;
  }
  w2d::console().restore_terminal();
  return 0;
}
