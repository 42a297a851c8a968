#pragma once

// Beside this file, so the library of high/top/, not a file of top/ under the tree.
#include "top/top.h"
