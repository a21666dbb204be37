#pragma once
#include <switchyard/dispatcher.h>
