// A test of the higher library may use the helper.
#include "support/helper.h"
