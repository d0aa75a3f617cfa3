// Runs tovlex-run as a subprocess and captures what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host_support.h"

extern char** environ;

namespace tovlex::test {

struct RunResult {
  int exitCode = -1;  // -1: did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  long maxRssKb = 0;  // peak resident memory
  std::string out;
  std::string err;
};

// Where a run's standard input comes from, how its standard output file is
// opened, and the limit of its address space, if any.
struct Streams {
  std::string in = "/dev/null";
  int outFlags = O_WRONLY | O_CREAT | O_TRUNC;  // O_WRONLY | O_APPEND adds to a file
  std::optional<rlim_t> addressSpace;
};

// Starts `argv` as `streams` says, with its address space limited to
// `limit` bytes; -1 if it could not start.
inline pid_t forkLimited(const std::vector<char*>& argv, const std::string& out, const std::string& err,
                         const Streams& streams, rlim_t limit) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const struct rlimit as = {limit, limit};
  const int in = open(streams.in.c_str(), O_RDONLY);
  const int o = open(out.c_str(), streams.outFlags, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
      setrlimit(RLIMIT_AS, &as) != 0) {
    _exit(127);
  }
  execve(argv[0], argv.data(), environ);
  _exit(127);
}

// Starts tovlex-run with standard input from `streams.in` and standard
// output and error into the given files; -1 if it could not start.
inline pid_t spawnTovlex(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                         const Streams& streams = {}) {
  std::vector<std::string> argv{TOVLEX_RUN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  if (streams.addressSpace) return forkLimited(pointers, out, err, streams, *streams.addressSpace);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), streams.outFlags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for `pid` and fills in how it ended.
inline void waitFor(pid_t pid, RunResult& result) {
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.maxRssKb = usage.ru_maxrss;
}

// Runs tovlex-run to its end; standard output goes to `stdoutPath` when
// given (and is then not captured).
inline RunResult runTovlex(const std::vector<std::string>& args,
                           const std::optional<std::string>& stdoutPath = std::nullopt,
                           const Streams& streams = {}) {
  TempDir capture;
  const std::string out = stdoutPath.value_or((capture / "stdout").string());
  const std::string err = (capture / "stderr").string();
  RunResult result;
  const pid_t pid = spawnTovlex(args, out, err, streams);
  if (pid < 0) {
    result.err = "posix_spawn failed";
    return result;
  }
  waitFor(pid, result);
  if (!stdoutPath) result.out = readText(out);
  result.err = readText(err);
  return result;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace tovlex::test
