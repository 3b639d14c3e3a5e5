// Placeholder until this stage is built.
#include "import/stages.h"

namespace w2d {

void address_pass() {}

}  // namespace w2d
