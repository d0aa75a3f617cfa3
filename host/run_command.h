// tovlex-run as a function: parses the arguments, runs, reports.
#pragma once

#include <span>
#include <string_view>

namespace tovlex::run {

// The arguments after the program name; returns the exit status, having
// written any error as one line on standard error.
int runCommand(std::span<const std::string_view> args);

}  // namespace tovlex::run
