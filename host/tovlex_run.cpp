// tovlex-run: runs one block over the rows of a CSV file or over a built-in
// balanced three-phase signal and writes its outputs as CSV.
#include <string_view>
#include <vector>

#include "host/os.h"
#include "host/run_command.h"

int main(int argc, char** argv) {
  tovlex::os::prepareProcess();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tovlex::run::runCommand(args);
}
