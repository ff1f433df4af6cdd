// The page taking what it says from the command line, not from the report
// layer: the front include check must name this line.
#include "motion/report/failure.h"
#include "cli/guarded.h"
