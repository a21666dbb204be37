#include "../com/registry.h"
