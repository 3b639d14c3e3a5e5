// The program's entry: takes the working folder for this run, starts the
// console, runs the start procedure and turns any error into the one-line
// error report with exit status 1. Standard output that could not be written
// ends a run that otherwise finished with such a line too.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "app/start.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/folder_lock.h"

int main() {
  w2d::install_signal_handlers();
  w2d::RunEnd end = w2d::RunEnd::complete;
  try {
    // Before anything in the folder is read or changed, and before the first
    // key prompt: a second run in the folder ends here having changed nothing.
    // Static, so the lock outlasts the console, whose end may still write the
    // echo file, and is held to the end of the process.
    static const w2d::FolderLock folder(".");
    end = w2d::start();
  } catch (const w2d::Error& e) {
    w2d::console().restore_terminal();
    std::fprintf(stderr, "wos2dbf: %s\n", e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    // The stages and the readers of files report running out of memory with
    // the file they work on; this is what is left: the screens.
    w2d::console().restore_terminal();
    std::fprintf(stderr, "wos2dbf: out of memory; the run stopped before its end\n");
    return 1;
  } catch (const std::exception& e) {
    w2d::console().restore_terminal();
    std::fprintf(stderr, "wos2dbf: %s\n", e.what());
    return 1;
  }
  w2d::console().restore_terminal();
  // Last, below the closing screen, where it stays in view after the run.
  if (end == w2d::RunEnd::no_records) {
    std::fprintf(stderr,
                 "wos2dbf: data.txt holds no records; export them from the Web of Science with "
                 "\"Save to File\" as plain text (tagged)\n");
  }
  if (const int lost = w2d::console().output_error(); lost != 0) {
    std::fprintf(stderr, "wos2dbf: cannot write standard output: %s\n", std::strerror(lost));
    return 1;
  }
  return 0;
}
