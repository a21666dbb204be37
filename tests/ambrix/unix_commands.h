// The Unix side of the machine that Wine runs on, reached from a test
// program: commands of its shell (xdotool and xwininfo for the X server,
// ln and rm for planting links) and Wine's mapping of paths onto it.
#pragma once

#include <string>

namespace ts {

// Runs a command line through /bin/sh, waits for its end and returns what it
// printed (standard output and errors). The command line must hold no double
// quote. A command that does not start or end in time fails the test.
std::string RunUnixCommand(const std::string& commandLine);

// Wine's own path mapping; empty off Wine.
std::string UnixPathOf(const std::wstring& path);

}  // namespace ts
