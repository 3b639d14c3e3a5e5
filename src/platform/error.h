// The runtime's error report: every failing table, index or file operation
// throws Error; main prints one line "wos2dbf: <message>" and exits with 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace w2d {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Error("<what> <file>: <strerror(errnum)>"), e.g.
// "cannot open core.dbf: No such file or directory".
[[noreturn]] void fail_errno(std::string_view what, std::string_view file, int errnum);

// Throws Error("<file>: <problem>"), e.g. "tavlo.dbf: not a dBASE table".
[[noreturn]] void fail_file(std::string_view file, std::string_view problem);

}  // namespace w2d
