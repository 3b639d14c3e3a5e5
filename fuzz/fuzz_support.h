// Shared set-up of the fuzz targets: each process works in a temporary folder
// of its own, with console output off and no keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/stage_list.h"

namespace w2d::fuzz {

// Creates the process's temporary working folder on the first call and makes
// it the current folder; switches console output off.
void enter_work_folder();

// Writes `size` bytes to `name` in the current folder, replacing it.
void write_input(const std::string& name, const std::uint8_t* data, std::size_t size);

// Writes a small core.dbf (with au.dbf and wc.dbf) and tavlo.dbf that the
// table-reading targets pair with their fuzzed file.
void write_core_fixture();
void write_tavlo_fixture();

// Runs the journal map's stages up to the diversity (the closing screen reads
// no input); a reported error is a correct outcome.
void run_journal_map();

// Runs the import's stages from `from` up to and including `up_to`, then,
// when they end without a reported error, the journal map. A reported error
// is a correct outcome; crashes and sanitizer reports are not.
void run_stages_and_map(ImportStage from, ImportStage up_to);

}  // namespace w2d::fuzz
