// The start procedure: the import, then the journal map. When the user gives
// up at the retry question, the journal map is made from the tables of an
// earlier run.
#include "app/start.h"

#include "import/stages.h"
#include "journalmap/stage_list.h"

namespace w2d {

RunEnd start() {
  const ImportEnd imported = import_records();
  MapRun map;
  run_map_stages(map);
  return imported == ImportEnd::no_records ? RunEnd::no_records : RunEnd::complete;
}

}  // namespace w2d
