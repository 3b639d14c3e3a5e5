// The program's entry: takes the working folder for this run, starts the
// console, runs the start procedure and turns any error into the one-line
// error report with exit status 1.
#include <cstdio>
#include <exception>

#include "journalmap/journalmap.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/folder_lock.h"

int main() {
  try {
    // Before anything in the folder is read or changed, and before the first
    // key prompt: a second run in the folder ends here having changed nothing.
    // Static, so the lock outlasts the console, whose end may still write the
    // echo file, and is held to the end of the process.
    static const w2d::FolderLock folder(".");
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
