// Reaches the engine layer from beside this file, not through an include
// root: the include spelling check must name this line.
#include "../../motion/engine/plan.h"
