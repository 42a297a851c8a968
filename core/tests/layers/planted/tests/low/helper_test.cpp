#include "support/helper.h"
