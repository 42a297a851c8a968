#include "records/script.h"
