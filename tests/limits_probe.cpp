// The limits the README states, measured on the blocks.
//
//   limits_probe amplitude [--block NAME]... [--phases N] [--seconds S]
//     Per block, on the balanced 50 Hz signal of S seconds (default 4) at N
//     phases evenly across a turn (default 8; phase 0 is the built-in
//     signal's): the largest amplitude at which every output is finite at
//     every step, bisected to 6 significant digits between 1e150 and 1e156,
//     with the first output and step that is not finite just above it; then,
//     at phase 0 and small amplitudes, the largest relative magnitude error
//     and frequency error over the last second.
//
//   limits_probe report-end [--block NAME] [--start T] [--seconds S]
//     Runs the same signal with time_in = T + (n-1)/Fsamp at step n
//     (default T = 3.99999994e7, S = 3, tovlex_pclass_12800_sf) and prints
//     every strobe's step, time_in and Time_Tag, and how long the run went on
//     after the last one.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/block_fixture.h"
#include "tests/figure_support.h"

namespace {

using tovlex::figures::Block;
using tovlex::test::BlockRun;
using tovlex::test::Sample;
using tovlex::test::StepOutputs;

constexpr const char* kUsage =
    "limits_probe amplitude [--block NAME]... [--phases N] [--seconds S]\n"
    "       limits_probe report-end [--block NAME] [--start T] [--seconds S]";

constexpr double kFreq = 50.0;
constexpr const char* kOutputNames[] = {"time_tag", "magnitude", "phase_angle", "frequency", "rocof"};

// The first output that is not finite in a run of the signal at `amp`.
struct FirstNonFinite {
  long step = 0;  // 0: every output finite at every step
  const char* output = "";
};

FirstNonFinite first_non_finite(const Block& b, double amp, double phase, long steps) {
  BlockRun run(b.name);
  run.set_up();
  for (long n = 1; n <= steps; ++n) {
    const StepOutputs o = run.step(tovlex::test::balanced(b.fsamp, n, kFreq, amp, phase));
    const double values[] = {o.time_tag, o.magnitude, o.phase_angle, o.frequency, o.rocof};
    for (std::size_t k = 0; k < std::size(values); ++k) {
      if (!std::isfinite(values[k])) return {n, kOutputNames[k]};
    }
  }
  return {};
}

// The largest relative magnitude error and frequency error of the last
// second of the run.
struct Accuracy {
  double magnitude = 0, frequency = 0;
  double last_magnitude = 0;  // at the last step
};

Accuracy accuracy(const Block& b, double amp, double phase, long steps) {
  BlockRun run(b.name);
  run.set_up();
  Accuracy a;
  for (long n = 1; n <= steps; ++n) {
    const StepOutputs o = run.step(tovlex::test::balanced(b.fsamp, n, kFreq, amp, phase));
    if (n <= steps - b.fsamp) continue;
    a.magnitude = std::fmax(a.magnitude, std::abs(o.magnitude - amp) / amp);
    a.frequency = std::fmax(a.frequency, std::abs(o.frequency - kFreq));
    a.last_magnitude = o.magnitude;
  }
  return a;
}

// The largest amplitude with every output finite at every step, and the
// next one bisected, which is not.
struct Limit {
  double finite, non_finite;
  FirstNonFinite first;
};

Limit limit(const Block& b, double phase, long steps) {
  Limit l{1e150, 1e156, {}};
  if (first_non_finite(b, l.finite, phase, steps).step != 0 ||
      first_non_finite(b, l.non_finite, phase, steps).step == 0) {
    std::printf("%s: the limit is not between %g and %g\n", b.name, l.finite, l.non_finite);
    std::exit(1);
  }
  while (l.non_finite / l.finite > 1 + 1e-6) {
    const double mid = std::sqrt(l.finite) * std::sqrt(l.non_finite);
    (first_non_finite(b, mid, phase, steps).step == 0 ? l.finite : l.non_finite) = mid;
  }
  l.first = first_non_finite(b, l.non_finite, phase, steps);
  return l;
}

void amplitude(const std::vector<Block>& blocks, long phases, double seconds) {
  constexpr double kSmall[] = {1e-150, 1e-155, 1e-156, 1e-157, 1e-158, 1e-160, 1e-300};
  for (const Block& b : blocks) {
    const long steps = std::lround(seconds * b.fsamp);
    std::printf("%s, over %g s:\n", b.name, seconds);
    double lowest = 1e300;
    for (long k = 0; k < phases; ++k) {
      const double phase = tovlex::test::kTwoPi * static_cast<double>(k) / static_cast<double>(phases);
      const Limit l = limit(b, phase, steps);
      const Accuracy below = accuracy(b, l.finite, phase, steps);
      std::printf(
          "  phase %.4f: every output finite up to amplitude %.6g (magnitude error %.2g relative); at %.6g %s"
          " is not finite from step %ld\n",
          phase, l.finite, below.magnitude, l.non_finite, l.first.output, l.first.step);
      lowest = std::fmin(lowest, l.finite);
    }
    std::printf("  lowest limit over %ld phases: %.6g\n", phases, lowest);
    for (const double amp : kSmall) {
      const Accuracy a = accuracy(b, amp, 0.0, steps);
      std::printf(
          "  phase 0, amplitude %-7g: magnitude error %.2g relative (%.3g at the last step), frequency error"
          " %.2g Hz\n",
          amp, a.magnitude, a.last_magnitude, a.frequency);
    }
    std::fflush(stdout);
  }
}

void report_end(const Block& b, double start, double seconds) {
  const long steps = std::lround(seconds * b.fsamp);
  BlockRun run(b.name);
  run.set_up();
  long last = 0;
  for (long n = 1; n <= steps; ++n) {
    Sample s = tovlex::test::balanced(b.fsamp, n, kFreq);
    s.time_in = start + static_cast<double>(n - 1) / b.fsamp;
    const StepOutputs o = run.step(s);
    if (!o.strobe) continue;
    std::printf("strobe at step %ld: time_in %.17g, Time_Tag %.17g\n", n, s.time_in, o.time_tag);
    last = n;
  }
  std::printf("%s from time_in %.17g: %ld steps (%g s); %s\n", b.name, start, steps, seconds,
              last == 0 ? "no strobe"
                        : ("no strobe in the " + std::to_string(steps - last) + " steps after step " +
                           std::to_string(last))
                              .c_str());
}

}  // namespace

int main(int argc, char** argv) {
  tovlex::figures::Arguments args(argc, argv, kUsage);
  if (args.done()) tovlex::figures::usage_error("missing mode", kUsage);
  const std::string_view mode = args.option();
  std::vector<Block> blocks;
  double seconds = mode == "amplitude" ? 4.0 : 3.0;
  double start = 3.99999994e7;
  long phases = 8;
  while (!args.done()) {
    const std::string_view opt = args.option();
    if (opt == "--block") {
      blocks.push_back(args.block(opt));
    } else if (opt == "--seconds") {
      seconds = args.number(opt);
      if (!(seconds > 1 && seconds <= 1000))
        tovlex::figures::usage_error("--seconds: above 1, at most 1000", kUsage);
    } else if (opt == "--phases" && mode == "amplitude") {
      phases = args.count(opt);
    } else if (opt == "--start" && mode == "report-end") {
      start = args.number(opt);
    } else {
      args.unknown(opt);
    }
  }
  if (mode == "amplitude") {
    if (blocks.empty())
      blocks.assign(std::begin(tovlex::figures::kBlocks), std::end(tovlex::figures::kBlocks));
    amplitude(blocks, phases, seconds);
  } else if (mode == "report-end") {
    if (blocks.size() > 1) tovlex::figures::usage_error("report-end: one block", kUsage);
    report_end(blocks.empty() ? tovlex::figures::kBlocks[0] : blocks[0], start, seconds);
  } else {
    tovlex::figures::usage_error("unknown mode '" + std::string(mode) + "'", kUsage);
  }
  return 0;
}
