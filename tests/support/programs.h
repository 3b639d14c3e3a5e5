// Running other programs from the tests: the built program as a user runs it,
// and scripts for the Python dBASE readers of Debian's python3-dbf and
// python3-dbfread packages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace w2d::test {

// How a program ended: its exit status (-1 when a signal ended it) and what
// it wrote to standard output and standard error.
struct Finished {
  int status = -1;
  std::string out, err;
};

// Runs the program (WOS2DBF_BINARY) in the current folder with standard input
// at its end, or holding `keys` and then at its end. Its output is captured
// outside the folder.
Finished run_program(const std::string& keys = "");

// The same in `folder`; with a `file_limit` in bytes every write past it
// fails with EFBIG (SIGXFSZ ignored), as writes do on a full disk. With a
// `memory_limit` in bytes the program's address space is held to it
// (ulimit -v), so a larger allocation fails as on a machine without room.
Finished run_program_in(const std::string& folder, std::uint64_t file_limit = 0, std::uint64_t memory_limit = 0);

// Whether /usr/bin/python3 imports `modules` (e.g. "dbf, dbfread"). Debian's
// modules import only under the system interpreter.
bool python_has(const std::string& modules);

// Runs the Python `script` with /usr/bin/python3 in the current folder, with
// `args` as its arguments.
Finished run_python(const std::string& script, const std::vector<std::string>& args = {});

}  // namespace w2d::test
