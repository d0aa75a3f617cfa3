// Recovery after one non-finite sample. A run of the steady 50 Hz built-in
// signal (amplitude 1, phase 0) forks at every swept step; each child puts
// one NaN or infinite sample on one input there and runs on for the tail.
// Its recovery time runs from the bad sample to the first step from which
// on, to the end of the run, every output is finite and the magnitude is
// within 1e-9 relative, the frequency within 1e-8 Hz and the ROCOF within
// 1e-5 Hz/s of the signal's.
//
// The swept steps run from the first step through whole hand-over cycles
// (two hand-overs, so that both channels are re-tuned once) counted from
// the clean run's first hand-over once it is within those bounds: one step
// in every cycle/positions, and the first few steps after every hand-over,
// where the longest recoveries start. A bad sample before the clean run is
// within bounds (while its windows fill) is counted apart. Prints the
// largest recovery time of each block and input, then of each class.
//
//   recovery_sweep [--block NAME]... [--input time_in|phase_a|phase_b|phase_c]...
//                  [--value nan|inf|-inf]... [--positions N | --every-step]
//                  [--near-handover K] [--cycles N] [--tail SECONDS] [--jobs N] [--each]
//
// --each prints every run as "block input value step steps-after-hand-over
// seconds".
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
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
    "recovery_sweep [--block NAME]... [--input time_in|phase_a|phase_b|phase_c]...\n"
    "                      [--value nan|inf|-inf]... [--positions N | --every-step]\n"
    "                      [--near-handover K] [--cycles N] [--tail SECONDS] [--jobs N] [--each]";

constexpr double kFreq = 50.0;
constexpr double kAmp = 1.0;
constexpr double kMagnitudeError = 1e-9;  // relative
constexpr double kFrequencyError = 1e-8;  // Hz
constexpr double kRocofError = 1e-5;      // Hz/s
// A run whose last step out of bounds comes within this long of its end has
// not shown that it recovered.
constexpr double kSteadyEnd = 1.0;  // s

constexpr const char* kInputNames[] = {"time_in", "phase_a", "phase_b", "phase_c"};
constexpr double kInf = std::numeric_limits<double>::infinity();
struct Value {
  const char* name;
  double value;
};
constexpr Value kValues[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN()}, {"inf", kInf}, {"-inf", -kInf}};

struct Fault {
  int input;  // index into kInputNames
  int value;  // index into kValues
};

template <std::size_t N>
int index_of(const char* const (&names)[N], std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

struct Options {
  std::vector<Block> blocks;
  std::vector<int> inputs, values;
  long positions = 64;     // per cycle; 0: every step
  long near_handover = 4;  // steps from every hand-over
  long cycles = 4;
  double tail = 3.0;
  long jobs = 4;
  bool each = false;  // print every run's recovery time
};

Options parse(int argc, char** argv) {
  tovlex::figures::Arguments args(argc, argv, kUsage);
  Options o;
  while (!args.done()) {
    const std::string_view opt = args.option();
    if (opt == "--block") {
      o.blocks.push_back(args.block(opt));
    } else if (opt == "--input") {
      const int i = index_of(kInputNames, args.text(opt));
      if (i < 0) tovlex::figures::usage_error("--input: unknown input", kUsage);
      o.inputs.push_back(i);
    } else if (opt == "--value") {
      const std::string_view v = args.text(opt);
      const auto it =
          std::find_if(std::begin(kValues), std::end(kValues), [&](const Value& x) { return v == x.name; });
      if (it == std::end(kValues)) tovlex::figures::usage_error("--value: one of nan, inf, -inf", kUsage);
      o.values.push_back(static_cast<int>(it - std::begin(kValues)));
    } else if (opt == "--positions") {
      o.positions = args.count(opt);
    } else if (opt == "--every-step") {
      o.positions = 0;
    } else if (opt == "--near-handover") {
      o.near_handover = args.count(opt);
    } else if (opt == "--cycles") {
      o.cycles = args.count(opt);
    } else if (opt == "--tail") {
      o.tail = args.number(opt);
      if (!(o.tail > kSteadyEnd && o.tail <= 100))
        tovlex::figures::usage_error("--tail: above 1, at most 100", kUsage);
    } else if (opt == "--each") {
      o.each = true;
    } else if (opt == "--jobs") {
      o.jobs = args.count(opt);
    } else {
      args.unknown(opt);
    }
  }
  if (o.blocks.empty())
    o.blocks.assign(std::begin(tovlex::figures::kBlocks), std::end(tovlex::figures::kBlocks));
  if (o.inputs.empty()) o.inputs = {0, 1, 2, 3};
  if (o.values.empty()) o.values = {0, 1, 2};
  return o;
}

bool within_bounds(const StepOutputs& o) {
  return std::isfinite(o.time_tag) && std::isfinite(o.phase_angle) &&
         std::abs(o.magnitude - kAmp) <= kMagnitudeError * kAmp &&
         std::abs(o.frequency - kFreq) <= kFrequencyError && std::abs(o.rocof) <= kRocofError;
}

Sample clean(const Block& b, long n) { return tovlex::test::balanced(b.fsamp, n, kFreq, kAmp); }

Sample faulty(const Block& b, long n, Fault f) {
  Sample s = clean(b, n);
  double* inputs[] = {&s.time_in, &s.a, &s.b, &s.c};
  *inputs[f.input] = kValues[f.value].value;
  return s;
}

// The clean run's schedule: where the sweep starts and how long a cycle is.
struct Schedule {
  long settled;                 // the first step from which on the clean run is within bounds
  long origin;                  // the first hand-over step from there
  long cycle;                   // steps from there to the next hand-over but one
  std::vector<long> handovers;  // every hand-over step of the clean run

  // The last hand-over at or before step n, 0 if none.
  long handover_before(long n) const {
    const auto next = std::upper_bound(handovers.begin(), handovers.end(), n);
    return next == handovers.begin() ? 0 : *(next - 1);
  }
  // Where step n lies: "k steps after the hand-over at step h".
  std::string where(long n) const {
    const long h = handover_before(n);
    if (h == 0) return "before the first hand-over";
    return std::to_string(n - h) + " steps after the hand-over at step " + std::to_string(h);
  }
};

// Runs the clean signal far enough to find the schedule, and checks that it
// stays within bounds from its first two seconds, in which it settles,
// through every swept step's tail.
Schedule schedule_of(const Block& b, const Options& o, long tail_steps) {
  BlockRun run(b.name);
  run.set_up();
  // A hand-over cycle lasts less than half a second.
  const long length = std::lround((2.0 + o.tail + 0.5 * static_cast<double>(o.cycles)) * b.fsamp);
  const long settling = 2L * b.fsamp;
  Schedule s{1, 0, 0, {}};
  long out_later = 0;  // the first step out of bounds after the settling
  bool active_a = true;
  for (long n = 1; n <= length; ++n) {
    const StepOutputs out = run.step(clean(b, n));
    if (!within_bounds(out)) {
      if (n <= settling) s.settled = n + 1;
      if (n > settling && out_later == 0) out_later = n;
    }
    if (out.active_a != active_a) s.handovers.push_back(n);
    active_a = out.active_a;
  }
  const auto first = std::lower_bound(s.handovers.begin(), s.handovers.end(), s.settled);
  if (s.handovers.end() - first < 3) {
    std::fprintf(stderr, "%s: the clean run has no whole hand-over cycle within bounds\n", b.name);
    std::exit(1);
  }
  s.origin = first[0];
  s.cycle = first[2] - first[0];
  const long end = s.origin + s.cycle * o.cycles + tail_steps;
  if (end > length || (out_later != 0 && out_later <= end)) {
    std::fprintf(stderr,
                 "%s: the clean run is out of bounds at step %ld, before the end of the sweep (%ld)\n",
                 b.name, out_later, end);
    std::exit(1);
  }
  return s;
}

// From the first step to the end of the swept cycles: one step in every
// cycle/positions, and the first near_handover steps from each hand-over.
std::vector<long> positions_of(const Schedule& s, const Options& o) {
  const long end = s.origin + s.cycle * o.cycles;
  const long stride = o.positions == 0 ? 1 : std::max(1L, s.cycle / o.positions);
  std::vector<long> p;
  for (long n = 1; n < end; n += stride) p.push_back(n);
  for (const long h : s.handovers) {
    for (long n = h; n < std::min(h + o.near_handover, end); ++n) p.push_back(n);
  }
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end()), p.end());
  return p;
}

// What a child reports through the pipe.
struct Result {
  int fault;      // index into the block's fault list
  long position;  // the bad sample's step
  long last_out;  // the last step out of bounds (position - 1 if none)
};

// The child's part: from the state before step `bad`, the bad sample, then
// the clean signal for the tail.
long last_out_of_bounds(BlockRun& run, const Block& b, long bad, Fault f, long tail_steps) {
  long last_out = bad - 1;
  if (!within_bounds(run.step(faulty(b, bad, f)))) last_out = bad;
  for (long n = bad + 1; n <= bad + tail_steps; ++n) {
    if (!within_bounds(run.step(clean(b, n)))) last_out = n;
  }
  return last_out;
}

// Forked children, at most `jobs` at a time, each writing one Result.
class Children {
 public:
  explicit Children(long jobs) : jobs_(jobs) {
    if (pipe(fds_) != 0) fail("pipe");
  }

  template <class Work>
  void spawn(Work work) {
    if (running_ == jobs_) reap();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
      const Result r = work();
      const bool written = write(fds_[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
      _exit(written ? 0 : 1);
    }
    ++running_;
  }

  std::vector<Result> finish() {
    while (running_ > 0) reap();
    return std::move(results_);
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::perror(what);
    std::exit(2);
  }

  // Waits for one child; every child that exits 0 has written one Result.
  void reap() {
    int status = 0;
    if (wait(&status) < 0) fail("wait");
    --running_;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "a measuring process failed (status %d)\n", status);
      std::exit(1);
    }
    Result r{};
    if (read(fds_[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) fail("read");
    results_.push_back(r);
  }

  long jobs_;
  long running_ = 0;
  int fds_[2] = {-1, -1};
  std::vector<Result> results_;
};

struct Largest {
  double seconds = -1;
  std::string where;
  void take(double s, const std::string& w) {
    if (s > seconds) {
      seconds = s;
      where = w;
    }
  }
};

// The largest recovery of each input, for a bad sample while the clean run
// is settling and once it is settled.
struct BlockSweep {
  std::vector<Largest> settling, settled;  // by input index
  long positions = 0;
  bool unrecovered = false;
};

BlockSweep sweep(const Block& b, const Options& o) {
  const long tail_steps = std::lround(o.tail * b.fsamp);
  const Schedule s = schedule_of(b, o, tail_steps);
  const std::vector<long> positions = positions_of(s, o);
  std::vector<Fault> faults;
  for (const int i : o.inputs) {
    for (const int v : o.values) faults.push_back({i, v});
  }

  Children children(o.jobs);
  BlockRun run(b.name);
  run.set_up();
  long n = 1;
  for (const long bad : positions) {
    for (; n < bad; ++n) run.step(clean(b, n));
    for (std::size_t k = 0; k < faults.size(); ++k) {
      children.spawn([&, k] {
        return Result{static_cast<int>(k), bad, last_out_of_bounds(run, b, bad, faults[k], tail_steps)};
      });
    }
  }

  BlockSweep result{std::vector<Largest>(std::size(kInputNames)),
                    std::vector<Largest>(std::size(kInputNames)), static_cast<long>(positions.size())};
  const long steady_end = tail_steps - std::lround(kSteadyEnd * b.fsamp);
  for (const Result& r : children.finish()) {
    const Fault f = faults[static_cast<std::size_t>(r.fault)];
    const long steps = r.last_out + 1 - r.position;
    if (steps > steady_end) {
      std::printf("  %s: %s %s at step %ld: still out of bounds at step %ld, near the end of the run\n",
                  b.name, kInputNames[f.input], kValues[f.value].name, r.position, r.last_out);
      result.unrecovered = true;
    }
    const std::string where = std::string(kValues[f.value].name) + " at step " + std::to_string(r.position) +
                              ", " + s.where(r.position);
    if (o.each) {
      std::printf("%s %s %s %ld %ld %.6f\n", b.name, kInputNames[f.input], kValues[f.value].name, r.position,
                  r.position - s.handover_before(r.position), static_cast<double>(steps) / b.fsamp);
    }
    std::vector<Largest>& group = r.position < s.settled ? result.settling : result.settled;
    group[static_cast<std::size_t>(f.input)].take(static_cast<double>(steps) / b.fsamp, where);
  }
  std::printf(
      "%s: %zu positions from step 1 to %ld (%ld hand-over cycles of about %ld steps from step %ld), "
      "tail %g s; the clean run is within bounds from step %ld (%.4f s)\n",
      b.name, positions.size(), positions.back(), o.cycles, s.cycle, s.origin, o.tail, s.settled,
      static_cast<double>(s.settled - 1) / b.fsamp);
  for (const int i : o.inputs) {
    const Largest& settling = result.settling[static_cast<std::size_t>(i)];
    const Largest& settled = result.settled[static_cast<std::size_t>(i)];
    std::printf("  %-8s settled: largest %.6f s  %s\n", kInputNames[i], settled.seconds,
                settled.where.c_str());
    std::printf("  %-8s settling: largest %.6f s  %s\n", "", settling.seconds, settling.where.c_str());
  }
  std::fflush(stdout);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  // Per class, over the phase inputs and over time_in, settled and settling.
  std::map<std::string, Largest> largest;
  bool unrecovered = false;
  const auto started = std::chrono::steady_clock::now();
  for (const Block& b : o.blocks) {
    const BlockSweep s = sweep(b, o);
    unrecovered = unrecovered || s.unrecovered;
    for (const int i : o.inputs) {
      const std::string key = std::string(b.block_class()) + (i == 0 ? ", time_in" : ", phases");
      const auto take = [&](const char* group, const Largest& l) {
        largest[key + ", " + group].take(l.seconds, std::string(b.name) + " " + kInputNames[i] + " " +
                                                        l.where + ", of " + std::to_string(s.positions) +
                                                        " positions");
      };
      take("settled", s.settled[static_cast<std::size_t>(i)]);
      take("settling", s.settling[static_cast<std::size_t>(i)]);
    }
  }
  std::printf("largest recovery time:\n");
  for (const auto& [key, l] : largest) {
    std::printf("  %-27s %.6f s  (%s)\n", key.c_str(), l.seconds, l.where.c_str());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%.0f s\n", took.count());
  return unrecovered ? 1 : 0;
}
