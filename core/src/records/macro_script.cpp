#include "records/macro_script.h"
