// Placeholder until this stage is built.
#include "journalmap/journalmap.h"

namespace w2d {

void map_file() {}

}  // namespace w2d
