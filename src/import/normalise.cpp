// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void normalise_input() {}

}  // namespace w2d
