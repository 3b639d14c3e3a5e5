// Placeholder until this stage is built.
#include "journalmap/journalmap.h"

namespace w2d {

void journal_overlay() {}

}  // namespace w2d
