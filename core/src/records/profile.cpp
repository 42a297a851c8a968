#include "records/profile.h"
