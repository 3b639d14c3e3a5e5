// Files made anew and tables opened for writing never write through a link;
// the folder lock lets one holder in at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytefile.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/table.h"
#include "support/dbf_bytes.h"
#include "support/special_entries.h"
#include "support/test_support.h"

namespace w2d {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::read_file;
using test::TempDir;
using test::write_file;

const char kKept[] = "Letters of Tomas Ebbesen, kept elsewhere.\n";

// Writes `bytes` to `path` through create_new_file.
void make_new(const std::string& path, const std::string& bytes) {
  posix::UniqueFd fd = create_new_file(path, O_WRONLY);
  ASSERT_EQ(posix::write_all(fd.get(), bytes), 0);
  ASSERT_EQ(fd.close(), 0);
}

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(CreateNewFile, ReplacesLinksWithoutTouchingWhatTheyLeadTo) {
  TempDir dir;
  fs::create_directory("elsewhere");
  write_file("elsewhere/letters.txt", kKept);

  fs::create_symlink(fs::absolute("elsewhere/letters.txt"), "to_file.txt");
  fs::create_symlink(fs::absolute("elsewhere/new.txt"), "nowhere.txt");
  fs::create_hard_link("elsewhere/letters.txt", "hard.txt");
  for (const char* name : {"to_file.txt", "nowhere.txt", "hard.txt"}) {
    SCOPED_TRACE(name);
    make_new(name, "new bytes");
    EXPECT_FALSE(is_link(name));
    EXPECT_EQ(read_file(name), "new bytes");
    EXPECT_EQ(fs::hard_link_count(name), 1u);
  }
  EXPECT_EQ(read_file("elsewhere/letters.txt"), kKept);
  EXPECT_EQ(fs::hard_link_count("elsewhere/letters.txt"), 1u);
  EXPECT_FALSE(fs::exists("elsewhere/new.txt"));
}

TEST(CreateNewFile, ReplacesAFileWithMode0644) {
  TempDir dir;
  write_file("batch.txt", "an earlier run's list, longer than the new one");
  ::chmod("batch.txt", 0600);
  const mode_t old_mask = ::umask(022);
  make_new("batch.txt", "new");
  ::umask(old_mask);
  EXPECT_EQ(read_file("batch.txt"), "new");
  EXPECT_EQ(fs::status("batch.txt").permissions(), fs::perms(0644));
}

TEST(CreateNewFile, LeavesAFileHeldLockedAndAFolder) {
  TempDir dir;
  write_file("held.dbf", "held");
  const int fd = ::open("held.dbf", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(error_of([] { create_new_file("held.dbf", O_WRONLY); }), "held.dbf: in use by another program");
  EXPECT_EQ(read_file("held.dbf"), "held");
  ::close(fd);

  // A reader's shared lock does not hold the name: the file is replaced and
  // the reader keeps what it reads.
  write_file("read.dbf", kKept);
  const int reader = ::open("read.dbf", O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  make_new("read.dbf", "new bytes");
  EXPECT_EQ(read_file("read.dbf"), "new bytes");
  char first = 0;
  EXPECT_EQ(::pread(reader, &first, 1, 0), 1);
  EXPECT_EQ(first, kKept[0]);
  ::close(reader);

  fs::create_directory("folder.idx");
  EXPECT_EQ(error_of([] { create_new_file("folder.idx", O_WRONLY); }), "cannot create folder.idx: Is a directory");
  EXPECT_TRUE(fs::is_directory("folder.idx"));
}

TEST(RemoveFile, RemovesALinkNotWhatItLeadsTo) {
  TempDir dir;
  write_file("held.dbf", kKept);
  const int fd = ::open("held.dbf", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  fs::create_symlink("held.dbf", "temp.dbf");
  remove_file("temp.dbf");
  EXPECT_FALSE(is_link("temp.dbf"));
  EXPECT_EQ(read_file("held.dbf"), kKept);
  ::close(fd);
}

// Entries that are neither files, links nor folders.
using test::Special;

struct SpecialKind {
  Special kind;
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const SpecialKind& k) { return os << k.name; }

class SpecialEntry : public testing::TestWithParam<SpecialKind> {
 protected:
  void TearDown() override {
    for (const int fd : readers_) ::close(fd);
  }

  // Makes the entry at `path`; false when this system lets no such entry be
  // made here. A pipe gets a reader, so writing into it would not wait.
  bool make(const std::string& path) {
    if (const int e = test::make_special_entry(GetParam().kind, path); e != 0) {
      errno = e;
      return false;
    }
    if (GetParam().kind == Special::kFifo) {
      readers_.push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      return readers_.back() >= 0;
    }
    return true;
  }

 private:
  std::vector<int> readers_;
};

const char kNotAFile[] = "<not a file of one name>";

// The bytes of `path` when it is a file of one name; never opens anything
// else (reading a pipe would wait).
std::string file_bytes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    return kNotAFile;
  }
  return read_file(path);
}

// The entry is removed and the file made anew in its place: never opened,
// so nothing waits on a pipe or is written into a device.
TEST_P(SpecialEntry, IsReplacedByTheNewFile) {
  TempDir dir;
  for (const char* name : {"out.txt", "wc.dbf", "core.dbt"}) {
    if (!make(name)) GTEST_SKIP() << GetParam().name << " cannot be made here: " << std::strerror(errno);
  }
  make_new("out.txt", "new bytes");
  EXPECT_EQ(file_bytes("out.txt"), "new bytes");

  // A table and its memo file, made through the same creation.
  create_table("wc", {{"wc", 'c', 60, 0}}).close();
  create_table("core", {{"ab", 'm', 10, 0}}).close();
  const std::string table = file_bytes("wc.dbf");
  ASSERT_NE(table, kNotAFile);
  EXPECT_EQ(test::masked("wc.dbf").substr(0, 65), test::dbf_header(0x03, 0, {{"WC", 'C', 60, 0}}));
  EXPECT_EQ(file_bytes("core.dbt"), test::u32(1));
}

INSTANTIATE_TEST_SUITE_P(CreateNewFile, SpecialEntry,
                         testing::Values(SpecialKind{Special::kFifo, "Fifo"}, SpecialKind{Special::kSocket, "Socket"},
                                         SpecialKind{Special::kCharacterDevice, "CharacterDevice"}),
                         [](const testing::TestParamInfo<SpecialKind>& k) { return std::string(k.param.name); });

// A table of the program's own, opened to be written, is only the file of
// that name; an input opened to be read may be reached through a link.
TEST(TableOpen, ForUpdateNoLinkIsFollowedForReadingOneIs) {
  TempDir dir;
  fs::create_directory("elsewhere");
  create_table("elsewhere/map", {{"title", 'c', 20, 0}, {"notes", 'm', 10, 0}}).close();
  const std::string map = read_file("elsewhere/map.dbf");

  fs::create_symlink(fs::absolute("elsewhere/map.dbf"), "linked.dbf");
  EXPECT_EQ(error_of([] { Table t("linked.dbf"); }), "cannot open linked.dbf: a symbolic link (not followed)");
  fs::create_hard_link("elsewhere/map.dbf", "second.dbf");
  EXPECT_EQ(error_of([] { Table t("second.dbf"); }), "cannot open second.dbf: a file of more than one name (hard link)");

  // Read through the link: the fields and the memo file beside the link.
  fs::create_symlink(fs::absolute("elsewhere/map.dbt"), "linked.dbt");
  Table input("linked.dbf", Table::Access::kReadOnly);
  EXPECT_EQ(input.fields().size(), 2u);
  EXPECT_EQ(input.count(), 0u);
  input.close();
  EXPECT_EQ(read_file("elsewhere/map.dbf"), map);
}

// An input is read under a shared lock, so readers never keep each other
// out; a table opened for update is the program's alone.
TEST(TableOpen, ForReadingTheLockIsSharedForUpdateExclusive) {
  TempDir dir;
  create_table("map", {{"title", 'c', 20, 0}}).close();
  {
    Table first("map.dbf", Table::Access::kReadOnly);
    Table second("map.dbf", Table::Access::kReadOnly);
    EXPECT_EQ(error_of([] { Table t("map.dbf"); }), "map.dbf: in use by another program");
    second.close();
    first.close();
  }
  Table own("map.dbf");
  EXPECT_EQ(error_of([] { Table t("map.dbf", Table::Access::kReadOnly); }), "map.dbf: in use by another program");
  own.close();
}

TEST(TableOpen, ForUpdateAMemoFileThatIsALinkIsNotWritten) {
  TempDir dir;
  create_table("core", {{"ab", 'm', 10, 0}}).close();
  write_file("elsewhere.txt", kKept);
  ::unlink("core.dbt");
  fs::create_symlink(fs::absolute("elsewhere.txt"), "core.dbt");
  Table core("core.dbf");
  core.append_blank();
  EXPECT_EQ(error_of([&core] { core.set_memo(0, "An abstract."); }),
            "cannot open core.dbt: a symbolic link (not followed)");
  core.close();
  EXPECT_EQ(read_file("elsewhere.txt"), kKept);
}

// Emptying a table whose memo file is missing makes the memo file anew,
// also in place of a link that leads nowhere.
TEST(TableZap, MakesAMissingMemoFileInTheFolder) {
  TempDir dir;
  create_table("core", {{"ab", 'm', 10, 0}}).close();
  ::unlink("core.dbt");
  fs::create_directory("elsewhere");
  fs::create_symlink(fs::absolute("elsewhere/core.dbt"), "core.dbt");
  Table core("core.dbf");
  core.zap();
  core.close();
  EXPECT_FALSE(is_link("core.dbt"));
  EXPECT_EQ(read_file("core.dbt"), test::u32(1));
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST(FolderLock, OneHolderAtATimeAndNoFileAppears) {
  TempDir dir;
  {
    const FolderLock first(".");
    EXPECT_TRUE(first.held());
    EXPECT_EQ(error_of([] { FolderLock second("."); }),
              fs::current_path().string() + ": another run is working in this folder");
    fs::create_directory("sub");
    EXPECT_EQ(error_of([] { FolderLock other_name("sub/.."); }), "sub/..: another run is working in this folder");
    // Another folder is free.
    const FolderLock beside("sub");
    EXPECT_TRUE(beside.held());
  }
  const FolderLock again(".");
  EXPECT_TRUE(again.held());
  fs::remove("sub");
  EXPECT_TRUE(fs::is_empty("."));
}

}  // namespace
}  // namespace w2d
