// Placeholder until this stage is built.
#include "journalmap/journalmap.h"

namespace w2d {

void start() {}

}  // namespace w2d
