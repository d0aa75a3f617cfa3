// Where tovlex-run writes: every kind of --output target, and a run ended
// by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using tovlex::test::readText;
using tovlex::test::runTovlex;
using tovlex::test::TempDir;
using tovlex::test::writeText;

const std::vector<std::string> kEchoRun{"--block", tovlex::test::echoBlockPath().string(), "--signal",
                                        "seconds=0.05"};

std::string expectedOutput() {
  static const std::string text = runTovlex(kEchoRun).out;
  return text;
}

fs::perms permissions(const fs::path& p) { return fs::symlink_status(p).permissions(); }

struct TargetCase {
  const char* name;
  // Prepares the folder; returns the --output argument.
  std::function<std::string(const TempDir&)> setUp;
  int exitCode;
  // What the folder holds afterwards, sorted: no temporary file is left.
  std::vector<std::string> entries;
  // Checks the target after the run.
  std::function<void(const TempDir&)> check;
  bool captureStdout = false;  // standard output into {dir}/captured
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class CliTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(CliTarget, WritesThroughOrRefusesAndLeavesNoTemporaryFile) {
  const TargetCase& c = GetParam();
  TempDir dir;
  const std::string target = c.setUp(dir);
  auto args = kEchoRun;
  args.insert(args.end(), {"--output", target});
  const auto r = c.captureStdout ? runTovlex(args, (dir / "captured").string()) : runTovlex(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.exitCode == 0 ? 0 : 1) << r.err;
  EXPECT_EQ(dir.entries(), c.entries);
  c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CliTarget,
    ::testing::Values(
        TargetCase{"NewFile",
                   [](const TempDir& d) { return (d / "out.csv").string(); },
                   0,
                   {"out.csv"},
                   [](const TempDir& d) { EXPECT_EQ(readText(d / "out.csv"), expectedOutput()); }},
        TargetCase{"RegularFileKeepsItsPermissions",
                   [](const TempDir& d) {
                     writeText(d / "out.csv", "previous\n");
                     fs::permissions(d / "out.csv",
                                     fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
                     return (d / "out.csv").string();
                   },
                   0,
                   {"out.csv"},
                   [](const TempDir& d) {
                     EXPECT_EQ(readText(d / "out.csv"), expectedOutput());
                     EXPECT_EQ(permissions(d / "out.csv"),
                               fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
                   }},
        TargetCase{"MissingFolder",
                   [](const TempDir& d) { return (d / "no" / "out.csv").string(); },
                   2,
                   {},
                   [](const TempDir&) {}},
        TargetCase{"Folder",
                   [](const TempDir& d) {
                     fs::create_directory(d / "out.csv");
                     return (d / "out.csv").string();
                   },
                   2,
                   {"out.csv"},
                   [](const TempDir& d) { EXPECT_TRUE(fs::is_empty(d / "out.csv")); }},
        TargetCase{"ReadOnlyFile",
                   [](const TempDir& d) {
                     writeText(d / "out.csv", "previous\n");
                     fs::permissions(d / "out.csv", fs::perms::owner_read | fs::perms::group_read);
                     return (d / "out.csv").string();
                   },
                   2,
                   {"out.csv"},
                   [](const TempDir& d) { EXPECT_EQ(readText(d / "out.csv"), "previous\n"); }},
        TargetCase{"SymbolicLinkIsKept",
                   [](const TempDir& d) {
                     fs::create_directory(d / "data");
                     writeText(d / "data" / "out.csv", "previous\n");
                     fs::create_symlink("data/out.csv", d / "link.csv");
                     return (d / "link.csv").string();
                   },
                   0,
                   {"data", "link.csv"},
                   [](const TempDir& d) {
                     EXPECT_TRUE(fs::is_symlink(d / "link.csv"));
                     EXPECT_EQ(readText(d / "data" / "out.csv"), expectedOutput());
                     EXPECT_EQ(d.entries(), (std::vector<std::string>{"data", "link.csv"}));
                     std::vector<std::string> inData;
                     for (const auto& e : fs::directory_iterator(d / "data"))
                       inData.push_back(e.path().filename());
                     EXPECT_EQ(inData, std::vector<std::string>{"out.csv"});
                   }},
        TargetCase{"DanglingSymbolicLinkCreatesItsTarget",
                   [](const TempDir& d) {
                     fs::create_symlink("made.csv", d / "link.csv");
                     return (d / "link.csv").string();
                   },
                   0,
                   {"link.csv", "made.csv"},
                   [](const TempDir& d) {
                     EXPECT_TRUE(fs::is_symlink(d / "link.csv"));
                     EXPECT_EQ(readText(d / "made.csv"), expectedOutput());
                   }},
        TargetCase{"StandardOutput",
                   [](const TempDir&) { return std::string("/dev/stdout"); },
                   0,
                   {"captured"},
                   [](const TempDir& d) { EXPECT_EQ(readText(d / "captured"), expectedOutput()); },
                   true}),
    tovlex::test::CaseName());

TEST(CliTarget, RefusesTheInputFileAsTarget) {
  TempDir dir;
  const std::string csv = "time_in,phase_a,phase_b,phase_c\n0,1,2,3\n";
  writeText(dir / "in.csv", csv);
  fs::create_symlink("in.csv", dir / "alias.csv");
  const auto r = runTovlex({"--block", tovlex::test::echoBlockPath().string(), "--input",
                            (dir / "in.csv").string(), "--output", (dir / "alias.csv").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "tovlex-run: cannot write '" + (dir / "alias.csv").string() + "': it is the input file\n");
  EXPECT_EQ(readText(dir / "in.csv"), csv);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"alias.csv", "in.csv"}));
}

TEST(CliTarget, FifoReaderGetsTheRowsAndTheFifoStays) {
  TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readText(fifo); });
  auto args = kEchoRun;
  args.insert(args.end(), {"--output", fifo.string()});
  const auto r = runTovlex(args);
  reader.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(received, expectedOutput());
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

TEST(CliTarget, CharacterDeviceIsWrittenAndStays) {
  TempDir dir;
  const auto device = dir / "null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod of a character device not permitted here: " << std::strerror(errno);
  }
  auto args = kEchoRun;
  args.insert(args.end(), {"--output", device.string()});
  const auto r = runTovlex(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"null"});
}

// A long run to a file, ended by `sig` once its temporary file exists.
void killMidRun(int sig) {
  TempDir dir;
  const auto output = dir / "out.csv";
  writeText(output, "previous\n");
  TempDir capture;
  const pid_t pid = tovlex::test::spawnTovlex(
      {"--block", "tovlex_pclass_12800_sf", "--signal", "seconds=100000", "--output", output.string()},
      (capture / "stdout").string(), (capture / "stderr").string());
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dir.entries().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(dir.entries().size(), 2u) << "no temporary file appeared";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, sig);
  tovlex::test::RunResult r;
  tovlex::test::waitFor(pid, r);
  EXPECT_EQ(r.signal, sig);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(readText(output), "previous\n");
}

TEST(CliSignal, InterruptRemovesTheTemporaryFile) { killMidRun(SIGINT); }
TEST(CliSignal, TerminateRemovesTheTemporaryFile) { killMidRun(SIGTERM); }

}  // namespace
