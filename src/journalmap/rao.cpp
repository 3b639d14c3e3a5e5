// Placeholder until this stage is built.
#include "journalmap/journalmap.h"

namespace w2d {

double rao_stirling() { return 0.0; }

}  // namespace w2d
