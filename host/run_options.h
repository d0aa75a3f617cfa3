// The command line of tovlex-run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/builtin_signal.h"
#include "host/step_inputs.h"

namespace tovlex::run {

struct Options {
  bool help = false;  // --help anywhere: print the usage and nothing else
  std::string block;
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<Signal> signal;
  bool describe = false;
  bool reportsOnly = false;
  // Inputs that neither the CSV nor the built-in signal provides.
  StepInputs defaults = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0};
};

// The arguments after the program name; InputError on a bad one.
Options parseOptions(std::span<const std::string_view> args);

std::string_view usage();

}  // namespace tovlex::run
