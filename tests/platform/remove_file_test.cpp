// Deleting files: missing files are silent, and a file that another program
// holds locked (an open table) stays where it is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/bytefile.h"
#include "platform/table.h"
#include "support/test_support.h"

namespace w2d {
namespace {

using test::TempDir;
using test::write_file;

TEST(RemoveFile, DeletesAFileAndIsSilentWithoutOne) {
  TempDir dir;
  write_file("temp.txt", "x");
  remove_file("temp.txt");
  EXPECT_FALSE(file_exists("temp.txt"));
  remove_file("temp.txt");
  EXPECT_FALSE(file_exists("temp.txt"));
}

TEST(RemoveFile, LeavesAFileThatIsHeldLocked) {
  TempDir dir;
  write_file("core.dbf", "held");
  const int fd = ::open("core.dbf", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  remove_file("core.dbf");
  EXPECT_TRUE(file_exists("core.dbf"));
  ::close(fd);
  remove_file("core.dbf");
  EXPECT_FALSE(file_exists("core.dbf"));
}

TEST(RemoveFile, LeavesAnOpenTableAndItsCreationReportsIt) {
  TempDir dir;
  Table held = create_table("au.dbf", {{"nr", 'C', 8, 0}});
  remove_file("au.dbf");
  EXPECT_TRUE(file_exists("au.dbf"));
  EXPECT_EQ(test::error_of([] { create_table("au.dbf", {{"nr", 'C', 8, 0}}); }), "au.dbf: in use by another program");
  held.close();
}

}  // namespace
}  // namespace w2d
