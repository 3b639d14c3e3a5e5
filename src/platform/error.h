// The runtime's error report: every failing table, index or file operation
// throws Error; main prints one line "wos2dbf: <message>" and exits with 1.
#pragma once

#include <new>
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

// Throws Error("<what> <file>: out of memory"), e.g.
// "cannot index core.dbf: out of memory".
[[noreturn]] void fail_out_of_memory(std::string_view what, std::string_view file);

// Runs `work` and returns what it returns; an allocation that fails in it
// (std::bad_alloc, e.g. for a size read from a damaged file) becomes the
// report fail_out_of_memory(what, file). For the places that run a whole
// piece of work on a file; errors of other kinds pass unchanged.
template <typename Work>
auto reporting_out_of_memory(std::string_view what, std::string_view file, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    fail_out_of_memory(what, file);
  }
}

}  // namespace w2d
