// The inside of a Table, shared by the two halves of its implementation and
// by nothing else: table_header.cpp opens a table (reads and checks its
// header, opens its memo file) and creates new ones (writes a new table's
// header); table.cpp holds the row window, the memo texts, movement and
// assignment, and writes the table back when it is closed.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/table.h"

namespace w2d {

namespace table_detail {

// The memo file is made of blocks of this size; block 0 is its header.
constexpr std::size_t kMemoBlock = 512;

inline void write_at(int fd, const char* p, std::size_t n, std::uint64_t offset, const std::string& path) {
  if (const int err = posix::write_all_at(fd, std::string_view(p, n), offset); err != 0) {
    fail_errno("cannot write", path, err);
  }
}

// Reads up to n bytes at offset; fewer only at the end of the file.
inline std::size_t read_full(int fd, char* p, std::size_t n, std::uint64_t offset, const std::string& path) {
  std::size_t got = 0;
  if (const int err = posix::read_full_at(fd, p, n, offset, got); err != 0) fail_errno("cannot read", path, err);
  return got;
}

// Writes the memo file's header: the number of the next free block.
void write_memo_header(int fd, std::uint32_t next_block, const std::string& path);

// Reports an open that failed with `errnum`. Opening without following links
// fails with ELOOP on a symbolic link, whose message would speak of a loop.
[[noreturn]] void fail_open(const std::string& path, int errnum);

}  // namespace table_detail

struct Table::Impl {
  std::string path;
  std::string memo_path;
  posix::UniqueFd fd;
  posix::UniqueFd memo_fd;
  int memo_errno = 0;  // why the memo file could not be opened
  std::vector<Field> fields;
  unsigned char version = 3;
  std::size_t header_len = 0;
  std::size_t rec_len = 0;
  std::uint32_t count = 0;
  std::uint32_t recno = 1;
  bool modified = false;
  std::string blank;  // the blank record, read at the end

  // Window of rows win_first .. win_first + win_rows - 1.
  std::unique_ptr<char[]> win;  // win_alloc rows, grown up to win_cap
  std::uint32_t win_alloc = 0;
  std::uint32_t win_cap = 0;
  std::uint32_t win_small = 1;
  std::uint32_t win_first = 1;
  std::uint32_t win_rows = 0;
  std::uint32_t last_load = 0;
  std::uint32_t dirty_lo = 0, dirty_hi = 0;  // dirty rows within the window

  // Memo file. Texts assigned to one row stay in memory until a text is
  // assigned to another row or the table is flushed, so a text assigned
  // again replaces the earlier one instead of leaving it behind.
  std::uint32_t memo_next = 1;
  bool memo_header_dirty = false;
  struct Pending {
    int field;
    std::uint32_t block;
    std::string text;
  };
  std::uint32_t pending_recno = 0;
  std::vector<Pending> pending;
  std::string memo_out;
  std::vector<char> memo_cache;
  std::uint64_t memo_cache_off = 0;
  std::size_t memo_cache_len = 0;

  std::string num_buf;

  // Exceptions in flight when the table was opened: a table dropped while
  // more are in flight goes down with an error that is already on its way.
  int exceptions_at_open = std::uncaught_exceptions();

  // The functions declared without a body are defined in table.cpp, except
  // write_header (table_header.cpp). Those of the row window and the memo
  // texts are inline functions there, as if written in this class, so that
  // the field accessors get them inlined as before; only table.cpp calls them.

  bool written() const { return modified || memo_header_dirty || !pending.empty(); }

  // A table that was written to must be closed explicitly: only close()
  // reports the errors of the last writes. Debug builds stop a program that
  // drops one on an ordinary path, so that tests find the missing close().
  void check_dropped() const;

  // With the header read (rec_len known): the blank record and the window's
  // sizes, standing on the first row.
  void start_rows();

  std::uint64_t row_offset(std::uint32_t r) const { return header_len + static_cast<std::uint64_t>(r - 1) * rec_len; }

  void flush_window();
  // Room for `rows` rows, keeping the rows held; small tables never take
  // the whole window.
  void reserve_rows(std::uint32_t rows);
  // The current row (1 <= recno <= count), loaded into the window if needed.
  char* row();
  // The current row, marked to be written back.
  char* row_for_write();
  const char* current() { return recno > count ? blank.data() : row(); }

  void check_field(int f) const {
    if (f < 0 || static_cast<std::size_t>(f) >= fields.size()) fail_no_field(f);
  }
  [[noreturn]] void fail_no_field(int f) const;

  void need_memo() {
    if (!memo_fd) table_detail::fail_open(memo_path, memo_errno != 0 ? memo_errno : ENOENT);
  }

  // Writes the pending texts, each from the start of its block, followed by
  // 1Ah bytes up to the end of its last block.
  void flush_memos();
  void flush_all() {
    flush_memos();
    flush_window();
  }
  // The memo text that begins in `block`.
  std::string read_memo(std::uint32_t block);

  // Writes the first 8 bytes of the header anew: version, today's date and
  // the record count.
  void write_header();

  // Writes everything back; the header, the end-of-file byte and the file's
  // length only when the table changed, so a table that is only read stays
  // as it was.
  void finish();
};

}  // namespace w2d
