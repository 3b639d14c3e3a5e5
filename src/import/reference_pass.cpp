// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void reference_pass() {}

}  // namespace w2d
