// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void sc09() {}

}  // namespace w2d
