// The error report's message names the operation, the file and the reason.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/error.h"
#include "support/test_support.h"

namespace w2d {
namespace {

TEST(ErrorReport, NamesOperationFileAndReason) {
  EXPECT_EQ(test::error_of([] { fail_errno("cannot open", "core.dbf", ENOENT); }),
            "cannot open core.dbf: No such file or directory");
  EXPECT_EQ(test::error_of([] { fail_file("tavlo.dbf", "not a dBASE table"); }), "tavlo.dbf: not a dBASE table");
}

}  // namespace
}  // namespace w2d
