// The import's stages in the order import_records() runs them, each with the
// opening that runs before its own work. The driver, the fuzz targets, the
// tests and the benchmarks all run the stages from this one list, so a stage
// added or moved here reaches every one of them.
#pragma once

#include <array>
#include <cstddef>

#include "import/stages.h"
#include "platform/stage.h"

namespace w2d {

// The stages by name, in list order.
enum class ImportStage {
  normalise,
  generate,
  load,
  core,
  text,
  address,
  reference,
  keywords,
  abstracts,
  counts_and_list
};

using ImportStageEntry = StageEntry<ImportStage>;

inline constexpr std::array<ImportStageEntry, 10> kImportStages = {{
    // Console output stays off from here to the closing screen: the stages
    // show nothing, and an error report goes to standard error.
    {ImportStage::normalise, "normalise_input", Opening::output_off, normalise_input, "data2.txt"},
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
    {ImportStage::counts_and_list, "category_counts_and_record_list", Opening::reset, category_counts_and_record_list,
     "wc10.dbf, wc10.vec and batch.txt"},
}};
static_assert(in_stage_order(kImportStages), "kImportStages lists the stages in the order of ImportStage");

inline constexpr ImportStage kLastImportStage = kImportStages.back().stage;

// The list entry of `stage`.
constexpr const ImportStageEntry& stage_entry(ImportStage stage) {
  return kImportStages[static_cast<std::size_t>(stage)];
}

// Runs every stage from `from` up to and including `up_to`, in list order.
inline void run_import_stages(ImportStage from, ImportStage up_to) { run_stages(kImportStages, from, up_to); }

// Runs every stage from the first up to and including `up_to`.
inline void run_import_stages(ImportStage up_to = kLastImportStage) {
  run_import_stages(kImportStages.front().stage, up_to);
}

}  // namespace w2d
