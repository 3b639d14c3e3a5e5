// The start procedure: the import, then the journal map. When the user gives
// up at the retry question, the journal map is made from the tables of an
// earlier run; without them the run ends with an error naming data.txt.
#include "app/start.h"

#include "import/stages.h"
#include "journalmap/stage_list.h"
#include "platform/bytefile.h"
#include "platform/error.h"

namespace w2d {

RunEnd start() {
  const ImportEnd imported = import_records();
  // Given up without an export: the map is made from an earlier run's core
  // table, and without one there is nothing to map.
  if (imported == ImportEnd::given_up && !file_exists("core.dbf")) {
    throw Error("no data.txt here, and no core.dbf of an earlier run to map");
  }
  MapRun map;
  run_map_stages(map);
  return imported == ImportEnd::no_records ? RunEnd::no_records : RunEnd::complete;
}

}  // namespace w2d
