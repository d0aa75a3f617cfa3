#include "host/run_options.h"

#include <algorithm>
#include <cmath>

#include "host/fields.h"
#include "host/run_error.h"

namespace tovlex::run {

namespace {

constexpr std::string_view kUsage = R"(usage: tovlex-run --block NAME|PATH [options]

Runs one block and writes one CSV row per step:
  step,time_tag,magnitude,phase_angle,frequency,rocof,report_strobe

  --block NAME|PATH      a deliverable name (looked up in deliverables/ beside
                         this program) or the path of a deliverable file
  --input FILE.csv       input rows: time_in,phase_a,phase_b,phase_c required;
                         gain_0..2, phase_0..2, report_mode optional;
                         - reads standard input
  --signal KEY=V,...     built-in signal without --input; keys freq, amp,
                         phase, seconds (default freq=50,amp=1,phase=0,seconds=1)
  --output FILE.csv      write to FILE.csv instead of standard output (- is
                         standard output)
  --reports-only         write only the rows whose report_strobe is 1
  --report-mode 0|1      report_mode where the input has no such column
  --gain-coeffs G0,G1,G2 gain_coeffs where the input has no such columns (0,0,1)
  --phase-coeffs P0,P1,P2 phase_coeffs, in radians, likewise (0,0,0)
  --describe             print the block's registration instead of running it
  --help                 print this text

Exit status: 0 success, 1 the block reported an error, 2 bad options, input
or output, or no memory.
)";

double optionNumber(std::string_view option, std::string_view text) {
  double value = 0.0;
  if (parseNumber(text, value) != nullptr || !std::isfinite(value)) {
    throw InputError("tovlex-run: " + std::string(option) + ": invalid number " + quote(text));
  }
  return value;
}

void parseTriple(std::string_view option, std::string_view text, StepInputs& defaults, int first) {
  const auto one = text.find(',');
  const auto two = one == std::string_view::npos ? one : text.find(',', one + 1);
  if (two == std::string_view::npos || text.find(',', two + 1) != std::string_view::npos) {
    throw InputError("tovlex-run: " + std::string(option) + " needs three numbers, got " + quote(text));
  }
  const std::string_view parts[] = {text.substr(0, one), text.substr(one + 1, two - one - 1),
                                    text.substr(two + 1)};
  for (int k = 0; k < 3; ++k) defaults[first + k] = optionNumber(option, parts[k]);
}

// One KEY=VALUE item of --signal.
void setSignalValue(Signal& s, std::string_view item) {
  struct Key {
    std::string_view name;
    double Signal::*member;
    bool signedValue;  // whether a negative value means something
  };
  constexpr Key kKeys[] = {
      {"freq", &Signal::freq, false},
      {"amp", &Signal::amp, false},
      {"phase", &Signal::phase, true},
      {"seconds", &Signal::seconds, false},
  };
  const auto eq = item.find('=');
  if (eq == std::string_view::npos)
    throw InputError("tovlex-run: --signal: expected KEY=VALUE, got " + quote(item));
  const std::string_view key = trim(item.substr(0, eq));
  const auto* k =
      std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& x) { return x.name == key; });
  if (k == std::end(kKeys)) {
    throw InputError("tovlex-run: --signal: unknown key " + quote(key) +
                     " (keys: freq, amp, phase, seconds)");
  }
  const double value = optionNumber("--signal " + std::string(key), item.substr(eq + 1));
  if (!k->signedValue && value < 0.0) {
    throw InputError("tovlex-run: --signal " + std::string(key) + " must not be negative");
  }
  s.*(k->member) = value;
}

Signal parseSignal(std::string_view text) {
  Signal s;
  for (std::size_t start = 0;;) {
    const auto at = text.find(',', start);
    setSignalValue(s, text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return s;
    start = at + 1;
  }
}

double reportMode(std::string_view mode) {
  if (mode != "0" && mode != "1")
    throw InputError("tovlex-run: --report-mode must be 0 or 1, got " + quote(mode));
  return mode == "1" ? 1.0 : 0.0;
}

}  // namespace

std::string_view usage() { return kUsage; }

Options parseOptions(std::span<const std::string_view> args) {
  Options o;
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    o.help = true;
    return o;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= args.size()) throw InputError("tovlex-run: option " + std::string(arg) + " needs a value");
      return args[++i];
    };
    if (arg == "--block") {
      o.block = value();
    } else if (arg == "--input") {
      o.input = value();
    } else if (arg == "--output") {
      o.output = value();
    } else if (arg == "--signal") {
      o.signal = parseSignal(value());
    } else if (arg == "--reports-only") {
      o.reportsOnly = true;
    } else if (arg == "--describe") {
      o.describe = true;
    } else if (arg == "--report-mode") {
      o.defaults[kColReportMode] = reportMode(value());
    } else if (arg == "--gain-coeffs") {
      parseTriple(arg, value(), o.defaults, kColGain0);
    } else if (arg == "--phase-coeffs") {
      parseTriple(arg, value(), o.defaults, kColPhase0);
    } else {
      throw InputError("tovlex-run: unknown argument " + quote(arg) + " (see --help)");
    }
  }
  if (o.block.empty()) throw InputError("tovlex-run: --block is required (see --help)");
  if (o.input && o.signal) throw InputError("tovlex-run: --signal and --input exclude each other");
  return o;
}

}  // namespace tovlex::run
