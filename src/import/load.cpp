// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void load_lines() {}

}  // namespace w2d
