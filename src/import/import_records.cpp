// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void import_records() {}

}  // namespace w2d
