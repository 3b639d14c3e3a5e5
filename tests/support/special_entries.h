// Entries that are not files, made where a test expects a file: a FIFO, a
// Unix socket, a character device.
#pragma once

#include <string>

namespace w2d::test {

enum class Special { kFifo, kSocket, kCharacterDevice };

// Makes an entry of `kind` at `path`: a FIFO (without a reader), a socket
// bound there (its descriptor closed again), or a character device with
// /dev/null's numbers, so nothing is lost if something writes into it.
// Returns 0, or the errno of the call that failed (making a device node
// takes a root user).
int make_special_entry(Special kind, const std::string& path);

}  // namespace w2d::test
