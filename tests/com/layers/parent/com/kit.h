#pragma once
#include "../../ambrix/guids.h"
