// The error report's message names the operation, the file and the reason.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"

namespace w2d {
namespace {

TEST(ErrorReport, NamesOperationFileAndReason) {
  try {
    fail_errno("cannot open", "core.dbf", ENOENT);
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot open core.dbf: No such file or directory");
  }
  try {
    fail_file("tavlo.dbf", "not a dBASE table");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "tavlo.dbf: not a dBASE table");
  }
}

}  // namespace
}  // namespace w2d
