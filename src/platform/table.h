// dBASE III tables (.dbf) with their memo file (.dbt): opening, moving,
// reading and assigning fields, appending, deleting and packing, and the
// table-definition operations. Every failure throws Error naming the file.
//
// A Table is one open table (one "work area"). It holds the file with an OS
// lock: exclusive for a table of the program's own, shared for an input that
// is only read (a table that another process holds against it is an error),
// and keeps rows in a buffer, so sequential scans, appends and in-place
// assignments cost no system call or allocation per row. The header (record
// count, date) is rewritten once, when the table is closed.
//
// Positioning: rows are numbered from 1. A newly opened table stands on its
// first row, or at its end when it has no rows. At the end (eof()) every
// field reads as blank; skipping forward at the end leaves it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace w2d {

// A field as defined for creation; the name is cut to 10 bytes, trimmed and
// upper-cased, the type upper-cased; type M gets width 10, decimals 0.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// A field as the header holds it.
struct Field {
  std::string name;  // upper case
  char type = 'C';   // C, N, F, D, L or M
  int width = 0;
  int decimals = 0;
  std::size_t offset = 0;  // within the record; byte 0 is the deletion flag
};

class Table {
 public:
  // How a table is opened. kUpdate, for the program's own tables: for reading
  // and writing (read-only when the file allows no writing), and only the
  // file of that name in the folder: a symbolic link is not followed and a
  // file that has another name too (a hard link) is not opened, so nothing
  // is written through a link planted in a table's place. kReadOnly, for an
  // input such as the base map: only read, also through a symbolic link.
  enum class Access { kUpdate, kReadOnly };

  // Opens an existing table, locked as `access` asks: kUpdate for exclusive
  // use, kReadOnly shared with other readers (a name without extension gets
  // ".dbf"; the memo file is the name with ".dbt"). Throws Error when the file is
  // missing, held by another process, a link that `access` does not take, or
  // not a dBASE table whose header agrees with its size (lengths, record
  // count within the file).
  explicit Table(const std::string& path, Access access = Access::kUpdate);
  Table(Table&&) noexcept;
  // Drops the table it held as the destructor does.
  Table& operator=(Table&&) noexcept;
  // Closes without reporting; call close() to learn of write errors. In
  // debug builds (NDEBUG not defined) dropping a table that was written to
  // without close() prints its name to standard error and aborts, unless an
  // exception is unwinding the stack (error paths may drop tables).
  ~Table();
  // Writes back buffered rows and the header, releases the lock. Throws Error
  // on write errors. Further use of the object is invalid.
  void close();

  const std::string& path() const;
  const std::vector<Field>& fields() const;
  // Field number by name, ignoring case; -1 when absent.
  int find_field(std::string_view name) const;
  // Field number by name, ignoring case; throws Error "<file>: no field <NAME>"
  // when absent.
  int field(std::string_view name) const;
  // As field(), and throws Error when the field's type is not one of `types`.
  int field(std::string_view name, std::string_view types) const;

  // Movement.
  std::uint32_t count() const;
  std::uint32_t recno() const;  // count() + 1 at the end
  bool eof() const;
  void go_top();
  void go_to(std::uint32_t recno);  // 0 or beyond count(): the end
  void skip();

  // Reading the current row (blank at the end).
  std::string_view raw(int field) const;     // the stored bytes, `width` long
  std::string_view text(int field) const;    // raw() without trailing blanks
  double number(int field) const;            // leading number; blank reads 0
  std::string memo(int field) const;         // up to the first 1Ah; "" if never assigned
  bool deleted() const;
  std::string_view record() const;           // whole record, flag byte first

  // Assigning to the current row; at the end there is no row and nothing changes.
  // Cut to the field's width (never inside a UTF-8 character, see utf8_head)
  // and blank-padded.
  void set_text(int field, std::string_view value);
  // Stored right-aligned with the field's width and decimals; a number that
  // does not fit stores asterisks over the width.
  void set_number(int field, double value);
  // The text goes to the next free block of the memo file. It is written when
  // a text is assigned to another row or the table is closed, so assigning
  // again to the same row replaces it without leaving the earlier text behind.
  void set_memo(int field, std::string_view value);
  void set_deleted(bool deleted);
  void set_record(std::string_view record);          // whole record, flag byte first

  // Appends a blank row (flag blank, every field blank), which becomes current.
  void append_blank();

  // Flag all rows deleted and pack: the table (and its memo file) is empty.
  void zap();
  // Removes rows flagged deleted; the others keep their order. Leaves the
  // table on its first row.
  void pack();

  // Copies every row and field to a new table `path` (replacing it), memo
  // texts included. The current position is left unchanged.
  void copy_to(const std::string& path);
  // Makes an empty table `path` with the same fields (replacing it).
  void copy_structure(const std::string& path) const;
  // Makes a structure table `path` with one row per field: name and type as
  // the header holds them, width, decimals 0.
  void copy_structure_extended(const std::string& path) const;

  struct Impl;

 private:
  friend Table create_table(const std::string& path, const std::vector<FieldSpec>& fields);
  explicit Table(std::unique_ptr<Impl> impl);
  // Writes back the table it holds, if any, as the destructor does: errors
  // are swallowed, a table written to but never closed is reported in debug
  // builds (see ~Table). The table stays held.
  void drop() noexcept;
  std::unique_ptr<Impl> impl_;
};

// Writes a new, empty table file from `fields` (and its memo file, holding the
// next-free-block number 1, when a field has type M) and opens it. The files
// are created anew as create_new_file (bytefile.h) makes every output: an
// entry of that name that is not a folder is removed, whatever it is (a
// leftover that is no table, a link, a pipe, a device), unless another
// program holds it locked for its own use (Error "<file>: in use by another
// program"). Replacing a table removes its old memo file too.
Table create_table(const std::string& path, const std::vector<FieldSpec>& fields);

// Creates the structure table `path` (FIELD_NAME C 10, FIELD_TYPE C 1,
// FIELD_LEN N 3, FIELD_DEC N 4) empty and opens it.
Table create_structure_table(const std::string& path);

// Reads the rows of the structure table `structure` (closing it) and creates
// the table `path` from them (see create_table).
Table create_from_structure(Table&& structure, const std::string& path);

}  // namespace w2d
