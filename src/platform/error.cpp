// Builds the one-line messages of the error report.
#include "platform/error.h"

#include <cstring>

namespace w2d {

void fail_errno(std::string_view what, std::string_view file, int errnum) {
  std::string msg;
  // strerror's text is copied into msg at once, before anything else can call strerror again.
  msg.append(what).append(" ").append(file).append(": ").append(std::strerror(errnum));
  throw Error(msg);
}

void fail_file(std::string_view file, std::string_view problem) {
  std::string msg;
  msg.append(file).append(": ").append(problem);
  throw Error(msg);
}

// Same shape as fail_errno, with a fixed reason in place of the system's text.
void fail_out_of_memory(std::string_view what, std::string_view file) {
  std::string msg;
  msg.append(what).append(" ").append(file).append(": out of memory");
  throw Error(msg);
}

}  // namespace w2d
