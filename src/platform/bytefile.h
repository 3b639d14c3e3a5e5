// Raw byte files with large buffers. Readers and writers report every failure
// through Error (see error.h); nothing is silently lost.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace w2d {

// Whether anything of the name `path` is there. Only a missing name counts as
// none: a folder or a file that cannot be read is there, so that opening it
// reports what is wrong with it.
bool file_exists(const std::string& path);
// Deletes a file; a missing file (or a failing delete) is silent. A file
// that another program holds locked for its own use (an exclusive lock, as
// an open table is held) is not deleted. A symbolic link is deleted itself,
// never followed.
void remove_file(const std::string& path);

// Creates the file `path` anew, the one way every output of the program is
// made: whatever entry stands at that name and is not a folder is removed (a
// file, also one that has other names too, a symbolic link, also one that
// leads nowhere, a pipe, a socket, a device node), and the file is created in
// its folder exclusively with mode 0644 (less the umask), so nothing is
// written through a link or into a pipe or device and no file appears outside
// the folder. `access` is O_WRONLY or O_RDWR. Throws Error "<path>: in use by
// another program" when another program holds a file of that name locked for
// its own use (an exclusive lock; it stays; a reader's shared lock does not
// count), and "cannot create <path>: <reason>" when the name is a folder,
// the entry cannot be removed or the file cannot be created.
posix::UniqueFd create_new_file(const std::string& path, int access);

// Buffered sequential reader.
class ByteReader {
 public:
  // Opens `path` for reading; throws Error when it cannot be opened.
  explicit ByteReader(const std::string& path, std::size_t buffer_size = 1 << 20);
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Reads up to n bytes into dst; returns the count read, 0 at the end of the
  // file. A read error throws Error.
  std::size_t read(char* dst, std::size_t n);
  // Reads the next part of the file into the buffer unless unread bytes are
  // waiting there; nothing is taken. False at the end of the file. A read
  // error throws Error, so a file that cannot be read fails here, before
  // any byte of it is used.
  bool read_ahead();
  const std::string& path() const { return path_; }

 private:
  bool refill();
  std::string path_;
  posix::UniqueFd fd_;
  // Not zero-filled: a small file touches only the pages it uses.
  std::size_t size_;
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0, end_ = 0;
  bool at_end_ = false;
};

// Buffered writer that creates its file anew.
class ByteWriter {
 public:
  // Creates `path` anew (see create_new_file); throws Error when it cannot
  // be created.
  explicit ByteWriter(const std::string& path, std::size_t buffer_size = 1 << 20);
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  // Closes without reporting; call close() to learn of write errors.
  ~ByteWriter();

  void write(std::string_view bytes);
  void write(char byte);
  void flush();
  // Flushes and closes; throws Error on any write or close error.
  void close();
  const std::string& path() const { return path_; }

 private:
  // Writes out the buffer and empties it; returns 0 or the errno of the write.
  int drain() noexcept;
  std::string path_;
  posix::UniqueFd fd_;
  std::size_t size_;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
};

}  // namespace w2d
