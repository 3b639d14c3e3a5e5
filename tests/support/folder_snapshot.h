// What a working folder holds, for comparing a run's folder with a clean
// run's byte for byte: the demo inputs, a snapshot of the folder and the
// names that differ between two snapshots.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace w2d::test {

// The demo folder examples/ of the source tree.
std::filesystem::path examples_dir();

// Makes `folder` (and its parents) and copies the demo export and base map
// into it.
void demo_inputs(const std::filesystem::path& folder);

// Each entry of a folder by name: its bytes when it is a regular file of one
// name (a table's date masked), otherwise what it is ("<symbolic link>",
// "<not a file>", "<file of 2 names>").
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& folder);

// The names whose entries differ between two snapshots, "" when none does.
std::string differences(const Snapshot& got, const Snapshot& want);

}  // namespace w2d::test
