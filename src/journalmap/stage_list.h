// The journal map's stages in the order the start procedure runs them after
// the import, each with the opening that runs before its own work. The
// driver, the fuzz targets, the tests and the benchmarks all run the journal
// map from this one list.
#pragma once

#include <array>
#include <cstddef>

#include "journalmap/journalmap.h"
#include "platform/stage.h"

namespace w2d {

// The stages by name, in list order.
enum class MapStage { overlay, map_file, diversity, closing_screen };

// What the stages hand on: the diversity, from its stage to the closing screen.
struct MapRun {
  double diversity = 0;
};

using MapStageEntry = StageEntry<MapStage, MapRun>;

inline constexpr std::array<MapStageEntry, 4> kMapStages = {{
    // Also after an import that ended at the retry question: core.dbf is then
    // an earlier run's.
    {MapStage::overlay, "journal_overlay", Opening::reset, [](MapRun&) { journal_overlay(); }, "overlay.dbf"},
    // Console output is off from here to the closing screen, also after an
    // import that ended at the retry question.
    {MapStage::map_file, "map_file", Opening::output_off, [](MapRun&) { map_file(); }, "tavlo.txt"},
    {MapStage::diversity, "rao_stirling", Opening::reset, [](MapRun& run) { run.diversity = rao_stirling(); },
     "Rao.txt"},
    {MapStage::closing_screen, "closing_screen", Opening::none, [](MapRun& run) { closing_screen(run.diversity); }, ""},
}};
static_assert(in_stage_order(kMapStages), "kMapStages lists the stages in the order of MapStage");

inline constexpr MapStage kLastMapStage = kMapStages.back().stage;

// The list entry of `stage`.
constexpr const MapStageEntry& stage_entry(MapStage stage) { return kMapStages[static_cast<std::size_t>(stage)]; }

// Runs every stage from `from` up to and including `up_to`, in list order.
inline void run_map_stages(MapRun& run, MapStage from, MapStage up_to) { run_stages(kMapStages, from, up_to, run); }

// Runs every stage from the first up to and including `up_to`.
inline void run_map_stages(MapRun& run, MapStage up_to = kLastMapStage) {
  run_map_stages(run, kMapStages.front().stage, up_to);
}

}  // namespace w2d
