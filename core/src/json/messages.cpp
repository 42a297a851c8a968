#include "json/messages.h"
