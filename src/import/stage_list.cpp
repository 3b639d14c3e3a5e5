// Runs the import's stages from their list, each after its opening.
#include "import/stage_list.h"

#include "platform/console.h"
#include "platform/error.h"

namespace w2d {

void run_stage(const StageEntry& entry) {
  switch (entry.opening) {
    case Opening::none:
      break;
    case Opening::reset:
      console().reset();
      break;
    case Opening::reset_and_clear:
      console().reset();
      console().clear_screen();
      break;
  }
  reporting_out_of_memory("cannot make", entry.makes, entry.work);
}

void run_import_stages(ImportStage from, ImportStage up_to) {
  for (auto i = static_cast<std::size_t>(from); i <= static_cast<std::size_t>(up_to); ++i) {
    run_stage(kImportStages[i]);
  }
}

}  // namespace w2d
