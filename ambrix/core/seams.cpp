#include "seams.h"

namespace ambrix {

namespace {
Seams g_seams;
}  // namespace

const Seams& CurrentSeams() { return g_seams; }

namespace detail {
Seams& SeamsInPlace() { return g_seams; }
}  // namespace detail

}  // namespace ambrix
