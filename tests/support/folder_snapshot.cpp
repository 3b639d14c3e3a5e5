/*
 * Builds a working folder from the source tree's demo inputs, records each entry of a folder by
 * name, and lists the names on which two records differ. snapshot uses lstat, so a symbolic link
 * is recorded as a link and not followed. It zeroes the date bytes of .dbf files so that runs on
 * different days still compare equal. differences reads a leading '<' as the mark of a recorded
 * kind.
 */
#include "support/folder_snapshot.h"

#include <sys/stat.h>

#include "kit/folder.h"
#include "support/dbf_bytes.h"

namespace fs = std::filesystem;

namespace w2d::test {

fs::path examples_dir() { return fs::path(WOS2DBF_SOURCE_DIR) / "examples"; }

void demo_inputs(const fs::path& folder) {
  fs::create_directories(folder);
  // With default copy options, copy_file throws when the target already exists, so the folder must
  // not already hold the demo files.
  fs::copy_file(examples_dir() / "data.txt", folder / "data.txt");
  fs::copy_file(examples_dir() / "tavlo.dbf", folder / "tavlo.dbf");
}

Snapshot snapshot(const fs::path& folder) {
  Snapshot s;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    struct stat st {};
    // A failing lstat means the entry went away between the listing and the check.
    if (::lstat(e.path().c_str(), &st) != 0) {
      s[name] = "<gone>";
    } else if (S_ISLNK(st.st_mode)) {
      s[name] = "<symbolic link>";
    } else if (!S_ISREG(st.st_mode)) {
      s[name] = "<not a file>";
    } else if (st.st_nlink != 1) {
      s[name] = "<file of " + std::to_string(st.st_nlink) + " names>";
    } else {
      s[name] = e.path().extension() == ".dbf" ? masked(e.path().string()) : read_file(e.path().string());
    }
  }
  return s;
}

std::string differences(const Snapshot& got, const Snapshot& want) {
  std::string diff;
  // The first pass finds names missing from or changed in `got`. The second pass finds names only
  // `got` has.
  for (const auto& [name, bytes] : want) {
    const auto it = got.find(name);
    if (it == got.end()) {
      diff += " " + name + " (missing)";
    } else if (it->second != bytes) {
      diff += " " + name + (it->second.front() == '<' ? " (" + it->second + ")" : " (other bytes)");
    }
  }
  for (const auto& [name, bytes] : got) {
    if (want.count(name) == 0) diff += " " + name + " (not in the clean run)";
  }
  return diff;
}

}  // namespace w2d::test
