#include "guids.h"
