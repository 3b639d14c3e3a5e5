// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void generate() {}

}  // namespace w2d
