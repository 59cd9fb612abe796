// The one framework application a UI bench needs before it makes windows: drawing only, no
// resources and no translator.
#pragma once

#include "SApplication.h"

namespace bench {

LOOM::SApplication* LoomApp();

}  // namespace bench
