#pragma once
#include <windows.h>
#include "../own.h"
#include "sibling.h"
