// The limits the README states, measured on the blocks.
//
//   limits_probe amplitude [--block NAME]... [--phases N] [--seconds S]
//     Per block, on the balanced 50 Hz signal of S seconds (default 4) at N
//     phases evenly across a turn (default 8; phase 0 is the built-in
//     signal's): the largest amplitude at which every output is finite at
//     every step, and at every step from 2 s on, each bisected to 6
//     significant digits between 1e150 and 1e156, with the first and last
//     steps at which some output is not finite just above it; then,
//     at phase 0 and small amplitudes, the largest relative magnitude error
//     and frequency error over the last second.
//
//   limits_probe report-end [--block NAME] [--start T] [--seconds S]
//     Runs the built-in signal with time_in = T + (n-1)/Fsamp at step n
//     (default T = 3.99999994e7, S = 3, tovlex_pclass_12800_sf) and prints
//     every strobe's step, time_in and Time_Tag, and how long the run went on
//     after the last one.
#include <algorithm>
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

// The steps from `from` on at which some output is not finite, in a run of
// the signal at `amp`.
struct NonFinite {
  long first = 0, last = 0;  // 0: every output finite at every step from `from`
  const char* output = "";   // the first one not finite at the first such step
};

NonFinite non_finite_steps(const Block& b, double amp, double phase, long steps, long from) {
  BlockRun run(b.name);
  run.set_up();
  NonFinite nf;
  for (long n = 1; n <= steps; ++n) {
    const StepOutputs o = run.step(tovlex::test::balanced(b.fsamp, n, kFreq, amp, phase));
    if (n < from) continue;
    const double values[] = {o.time_tag, o.magnitude, o.phase_angle, o.frequency, o.rocof};
    const auto bad =
        std::find_if(std::begin(values), std::end(values), [](double v) { return !std::isfinite(v); });
    if (bad == std::end(values)) continue;
    if (nf.first == 0) nf = {n, n, kOutputNames[bad - std::begin(values)]};
    nf.last = n;
  }
  return nf;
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

// The largest amplitude with every output finite at every step from `from`
// on, and the next one bisected, which is not.
struct Limit {
  double finite, non_finite;
  NonFinite above;  // at non_finite
};

Limit limit(const Block& b, double phase, long steps, long from) {
  const auto spoiled = [&](double amp) { return non_finite_steps(b, amp, phase, steps, from).first != 0; };
  Limit l{1e150, 1e156, {}};
  if (spoiled(l.finite) || !spoiled(l.non_finite)) {
    std::printf("%s: the limit is not between %g and %g\n", b.name, l.finite, l.non_finite);
    std::exit(1);
  }
  while (l.non_finite / l.finite > 1 + 1e-6) {
    const double mid = std::sqrt(l.finite) * std::sqrt(l.non_finite);
    (spoiled(mid) ? l.non_finite : l.finite) = mid;
  }
  l.above = non_finite_steps(b, l.non_finite, phase, steps, from);
  return l;
}

void print_limit(const char* what, const Limit& l) {
  std::printf(
      "    %s: every output finite up to amplitude %.6g; at %.6g %s is not finite at step %ld, the last"
      " such step %ld\n",
      what, l.finite, l.non_finite, l.above.output, l.above.first, l.above.last);
}

void amplitude(const std::vector<Block>& blocks, long phases, double seconds) {
  constexpr double kSmall[] = {1e-150, 1e-155, 1e-156, 1e-157, 1e-158, 1e-160, 1e-300};
  for (const Block& b : blocks) {
    const long steps = std::lround(seconds * b.fsamp);
    const long after_start = 2L * b.fsamp + 1;
    std::printf("%s, over %g s:\n", b.name, seconds);
    double lowest = 1e300, highest = 0, lowest_after_start = 1e300;
    for (long k = 0; k < phases; ++k) {
      const double phase = tovlex::test::kTwoPi * static_cast<double>(k) / static_cast<double>(phases);
      const Limit all = limit(b, phase, steps, 1), late = limit(b, phase, steps, after_start);
      std::printf("  phase %.4f (magnitude error %.2g relative at %.6g):\n", phase,
                  accuracy(b, all.finite, phase, steps).magnitude, all.finite);
      print_limit("every step", all);
      print_limit("from 2 s on", late);
      lowest = std::fmin(lowest, all.finite);
      highest = std::fmax(highest, all.finite);
      lowest_after_start = std::fmin(lowest_after_start, late.finite);
    }
    std::printf(
        "  over %ld phases: every step finite up to %.6g (the highest such limit %.6g); from 2 s on up to"
        " %.6g\n",
        phases, lowest, highest, lowest_after_start);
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
      if (!(seconds >= 3 && seconds <= 1000))
        tovlex::figures::usage_error("--seconds: from 3 to 1000", kUsage);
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
