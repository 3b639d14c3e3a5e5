// The import's stages in the order import_records() runs them, each with the
// opening that runs before its own work. The driver, the fuzz targets, the
// tests and the benchmarks all run the stages from this one list, so a stage
// added or moved here reaches every one of them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "import/stages.h"

namespace w2d {

// The stages by name, in list order.
enum class ImportStage { normalise, generate, load, core, text, address, reference, keywords, abstracts, sc09 };

// What runs before a stage's own work. The tables of the stage before are
// closed already (each stage closes what it opened), so the reset that is left
// to do is the console's: echo off and the echo file closed.
enum class Opening {
  none,
  reset,
  reset_and_clear,  // the reset, then a cleared screen
};

struct StageEntry {
  ImportStage stage;
  std::string_view name;
  Opening opening;
  void (*work)();
  // The files the stage makes, as the report of a stage that runs out of
  // memory names them: "cannot make <makes>: out of memory".
  std::string_view makes;
};

inline constexpr std::array<StageEntry, 10> kImportStages = {{
    {ImportStage::normalise, "normalise_input", Opening::none, normalise_input, "data2.txt"},
    {ImportStage::generate, "generate", Opening::none, generate,
     "data.dbf, au.dbf, af.dbf, em.dbf, cs.dbf, cr.dbf, core.dbf and csau.dbf"},
    {ImportStage::load, "load_lines", Opening::none, load_lines, "data.dbf"},
    {ImportStage::core, "core_pass", Opening::reset, core_pass, "core.dbf"},
    {ImportStage::text, "text_pass", Opening::reset_and_clear, text_pass, "core.dbf, au.dbf, af.dbf and em.dbf"},
    {ImportStage::address, "address_pass", Opening::reset_and_clear, address_pass, "cs.dbf and csau.dbf"},
    {ImportStage::reference, "reference_pass", Opening::reset_and_clear, reference_pass, "cr.dbf"},
    // The reference pass has closed every table at its end.
    {ImportStage::keywords, "keyword_tables", Opening::none, keyword_tables, "de.dbf, id.dbf and wc.dbf"},
    {ImportStage::abstracts, "abstracts_file", Opening::none, abstracts_file, "abstract.txt"},
    {ImportStage::sc09, "sc09", Opening::reset, sc09, "wc10.dbf, wc10.vec and batch.txt"},
}};

namespace detail {
constexpr bool stages_in_enum_order() {
  for (std::size_t i = 0; i < kImportStages.size(); ++i) {
    if (kImportStages[i].stage != static_cast<ImportStage>(i)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::stages_in_enum_order(), "kImportStages lists the stages in the order of ImportStage");

inline constexpr ImportStage kLastImportStage = kImportStages.back().stage;

// The list entry of `stage`.
constexpr const StageEntry& stage_entry(ImportStage stage) { return kImportStages[static_cast<std::size_t>(stage)]; }

// Runs the stage's opening, then its work. Running out of memory in the work
// ends the run with the report naming the stage's files.
void run_stage(const StageEntry& entry);

// Runs every stage from `from` up to and including `up_to`, in list order.
void run_import_stages(ImportStage from, ImportStage up_to);

// Runs every stage from the first up to and including `up_to`.
inline void run_import_stages(ImportStage up_to = kLastImportStage) {
  run_import_stages(kImportStages.front().stage, up_to);
}

}  // namespace w2d
