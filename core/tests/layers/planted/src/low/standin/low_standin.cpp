// The folder's own header, reached from its stand-in subfolder.
#include "../low.h"
