// A test program's entry may include any library.
#include "high/high.h"
