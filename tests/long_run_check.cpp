// Long-run check: streams a long built-in signal through one block with
// tovlex-run and checks every output row as it arrives: all finite, and on
// the steady signal accurate to the end; tovlex-run's resident memory near
// the end must be what it was after the first second.
//
//   long_run_check BLOCK RATE SECONDS
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// The signal text built in main spells out the same 50.2 and 1, so these two constants and that
// text have to change together.
constexpr double kFreq = 50.2;
constexpr double kAmp = 1.0;
// Rows from this time on are checked against the steady signal.
constexpr double kSettled = 2.0;
// Limits on the steady 50.2 Hz signal, for both classes.
constexpr double kMagnitudeError = 1e-6;
constexpr double kFrequencyError = 1e-5;
constexpr double kRocofError = 1e-3;
constexpr double kTimeTagLag = 0.1;
// Resident memory may differ by this much (page rounding of the allocator).
constexpr long kRssSlackKb = 256;

long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Each field holds the largest error taken so far. std::max keeps its first argument when the
// second is NaN, so a NaN would vanish here; main rejects non-finite values before it calls take.
// With no row taken the fields stay 0 and within() holds.
struct Worst {
  double magnitude = 0, frequency = 0, rocof = 0, lag = 0;
  void take(double m, double f, double r, double l) {
    magnitude = std::max(magnitude, m);
    frequency = std::max(frequency, f);
    rocof = std::max(rocof, r);
    lag = std::max(lag, l);
  }
  bool within() const {
    return magnitude <= kMagnitudeError && frequency <= kFrequencyError && rocof <= kRocofError &&
           lag <= kTimeTagLag;
  }
  void print(const char* what) const {
    std::printf("  %s: magnitude %.3g, frequency %.3g Hz, rocof %.3g Hz/s, time tag lag %.3g s\n", what,
                magnitude, frequency, rocof, lag);
  }
};

[[noreturn]] void failRow(long step, const std::string& why, std::string_view line) {
  std::printf("FAIL row %ld: %s: %.*s\n", step, why.c_str(), static_cast<int>(line.size()), line.data());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: long_run_check BLOCK RATE SECONDS\n");
    return 2;
  }
  const std::string block = argv[1];
  const long rate = std::atol(argv[2]);
  const double seconds = std::atof(argv[3]);
  const long total = std::lround(seconds * rate);
  const std::string signal = "freq=50.2,amp=1,seconds=" + std::string(argv[3]);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  // The child gives up its copy of the read end. If it kept one, the pipe would still have a
  // reader after failRow ends this process, and the child could block on a full pipe instead of
  // having its write fail.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> args{TOVLEX_RUN_PATH, "--block", block, "--signal", signal};
  std::vector<char*> argp;
  // These pointers lead into the strings of args, so args must stay alive and unchanged until
  // posix_spawn returns.
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return 2;
  // read reports the end of the stream only once no write end is open, so the parent has to close
  // its own or the loop below would never finish.
  close(pipeFds[1]);

  Worst all, last;
  long step = 0, rssFirst = -1, rssEnd = -1;
  // An exited process has no VmRSS line, so the second probe comes 20000 rows before the end. At
  // rate 12800 for 60 seconds that is row 748000 of 768000; for a run of one second the maximum
  // puts both probes on row 12800.
  const long endProbe = std::max(total - 20000, long{rate});
  std::vector<char> buffer(1 << 20);
  std::size_t kept = 0;
  bool header = true;
  for (;;) {
    const auto n = read(pipeFds[0], buffer.data() + kept, buffer.size() - kept);
    if (n <= 0) break;
    std::string_view text(buffer.data(), kept + static_cast<std::size_t>(n));
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(end + 1);
      if (header) {
        header = false;
        continue;
      }
      ++step;
      double v[7];
      const char* at = line.data();
      const char* stop = line.data() + line.size();
      // The first six fields must each be followed by a comma; what follows the seventh is not
      // looked at. from_chars also accepts inf and nan, hence the separate finiteness check.
      for (int k = 0; k < 7; ++k) {
        const auto r = std::from_chars(at, stop, v[k]);
        if (r.ec != std::errc() || (k < 6 && (r.ptr == stop || *r.ptr != ',')))
          failRow(step, "unreadable", line);
        at = r.ptr + 1;
        if (!std::isfinite(v[k])) failRow(step, "not finite", line);
      }
      if (v[0] != static_cast<double>(step)) failRow(step, "step out of order", line);
      // Row 1 is time 0, so at rate 12800 the first row compared with the signal is 25601, where t
      // is 2.
      const double t = static_cast<double>(step - 1) / static_cast<double>(rate);
      if (t >= kSettled) {
        const double m = std::abs(v[2] - kAmp), f = std::abs(v[4] - kFreq), r = std::abs(v[5]),
                     l = std::abs(t - v[1]);
        all.take(m, f, r, l);
        if (step > total - rate) last.take(m, f, r, l);
      }
      if (step == rate) rssFirst = residentKb(pid);
      if (step == endProbe) rssEnd = residentKb(pid);
    }
    // What is left is an unfinished line. It moves to the front and the next read appends the rest
    // of it; source and target may overlap, which rules out memcpy.
    kept = text.size();
    std::memmove(buffer.data(), text.data(), kept);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("%s: %ld of %ld rows over %g s; resident %ld kB after 1 s, %ld kB near the end\n",
              block.c_str(), step, total, seconds, rssFirst, rssEnd);
  all.print("worst after settling");
  last.print("worst in the last second");
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && step == total && all.within() && last.within();
  // A value of -1 means that a probe row was never reached or that the status gave no figure. Only
  // growth fails the check; a drop in resident memory passes.
  if (rssFirst <= 0 || rssEnd <= 0 || rssEnd > rssFirst + kRssSlackKb) ok = false;
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", block.c_str());
  return ok ? 0 : 1;
}
