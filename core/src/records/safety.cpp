#include "records/safety.h"
