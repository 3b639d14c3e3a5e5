// Text files written a line at a time, the way the program's text outputs
// are laid out: each line's break comes before its text, so a file begins
// with a line break and ends with one only when its last line is empty.
//
// Call order: construct (creates the file anew), line() for every
// line, close(). The bytes are written raw, without any translation, through
// a buffer.
#pragma once

#include <string>
#include <string_view>

#include "platform/bytefile.h"

namespace w2d {

class LineFile {
 public:
  // The line break: a single LF, or CR LF as printer-style files have it.
  enum class Breaks { kLf, kCrLf };

  // Creates `path` anew (see create_new_file in bytefile.h); throws Error
  // "cannot create <path>: ..." when it cannot.
  explicit LineFile(const std::string& path, Breaks breaks = Breaks::kLf)
      : out_(path, kBufferBytes), break_(breaks == Breaks::kCrLf ? "\r\n" : "\n") {}

  // The line break, then `text` byte for byte. A failing write throws Error
  // "cannot write <path>: ...".
  void line(std::string_view text) {
    out_.write(break_);
    out_.write(text);
  }

  // Writes out what is buffered and closes the file; throws Error
  // "cannot write <path>: ..." on any write or close error. Closing adds
  // nothing: no final line break, no end-of-file byte. Without close() the
  // destructor writes out the buffer silently.
  void close() { out_.close(); }

  const std::string& path() const { return out_.path(); }

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  ByteWriter out_;
  std::string_view break_;
};

}  // namespace w2d
