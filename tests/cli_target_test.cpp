// Where tovlex-run writes: every kind of --output target, and a run ended
// by a signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/cli_support.h"

namespace {

namespace fs = std::filesystem;
using tovlex::test::readText;
using tovlex::test::runTovlex;
using tovlex::test::TempDir;
using tovlex::test::writeText;

// Arguments shared by the tests that compare rows. They name no --output, so each test inserts its
// own into a copy.
const std::vector<std::string> kEchoRun{"--block", tovlex::test::echoBlockPath().string(), "--signal",
                                        "seconds=0.05"};

// The rows come from a run with no --output, taken from its standard output. The static makes that
// run happen once, at the first call, and later calls copy the saved text, so the comparisons rely
// on equal arguments giving equal rows.
std::string expectedOutput() {
  static const std::string text = runTovlex(kEchoRun).out;
  return text;
}

// symlink_status does not follow links, so a link standing where a file should be would show its
// own permissions and not its target's.
fs::perms permissions(const fs::path& p) { return fs::symlink_status(p).permissions(); }

// What a new file's permissions are under this process's file mode mask.
fs::perms newFilePermissions() {
  // The mask can only be read by setting it, so a placeholder goes in and the old value is put
  // back at once. With a mask of 022 the result is 0666 & ~022 = 0644.
  const mode_t mask = umask(022);
  umask(mask);
  return static_cast<fs::perms>(0666 & ~mask);
}

// A Unix socket bound at `path`; listening when `backlog` > 0.
int boundSocket(const fs::path& path, int backlog) {
  // Close-on-exec keeps a spawned tovlex-run from inheriting this descriptor.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the copy stops one byte short, so the path stays
  // NUL-terminated. A path must fit in sun_path to be bound under its full name.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  // A socket that is bound but not listening refuses connections.
  if (backlog > 0) {
    EXPECT_EQ(listen(fd, backlog), 0) << std::strerror(errno);
  }
  // The caller owns the descriptor. Closing it leaves the socket's entry in the folder.
  return fd;
}

// One row of the table below. The test calls setUp, runs the program, compares exit code, messages
// and folder entries, and calls check last.
struct TargetCase {
  const char* name;
  // Prepares the folder; returns the --output argument.
  std::function<std::string(const TempDir&)> setUp;
  // Also decides the messages: 0 expects an empty count of lines on standard error, anything else
  // exactly one line.
  int exitCode;
  // What the folder holds afterwards, sorted: no temporary file is left.
  std::vector<std::string> entries;
  // Checks the target after the run.
  std::function<void(const TempDir&)> check;
  // The captured file lies in the same folder, so a case that sets this must list "captured" in
  // its entries.
  bool captureStdout = false;  // standard output into {dir}/captured
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

// The parameterised cases register as Targets/CliTarget, so the plain TESTs named CliTarget
// further down form a separate suite and do not use this fixture.
class CliTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(CliTarget, WritesThroughOrRefusesAndLeavesNoTemporaryFile) {
  const TargetCase& c = GetParam();
  TempDir dir;
  // The folder must be prepared before the run, since the target's kind is what the case varies.
  const std::string target = c.setUp(dir);
  auto args = kEchoRun;
  args.insert(args.end(), {"--output", target});
  const auto r = c.captureStdout ? runTovlex(args, (dir / "captured").string()) : runTovlex(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.exitCode == 0 ? 0 : 1) << r.err;
  // The whole list is compared, so a leftover temporary file fails a refused run as well as a
  // successful one.
  EXPECT_EQ(dir.entries(), c.entries);
  c.check(dir);
}

// Each case gets a folder of its own, so the same file names can recur. Cases that expect 2 also
// check, where there is a target, that it was left as it was.
INSTANTIATE_TEST_SUITE_P(
    Targets, CliTarget,
    ::testing::Values(
        TargetCase{"NewFile",
                   [](const TempDir& d) { return (d / "out.csv").string(); },
                   0,
                   {"out.csv"},
                   [](const TempDir& d) {
                     EXPECT_EQ(readText(d / "out.csv"), expectedOutput());
                     // A file first written under a private temporary name would keep that file's
                     // narrower permissions unless they were widened to what the mask allows.
                     EXPECT_EQ(permissions(d / "out.csv"), newFilePermissions());
                   }},
        // The longest name a folder entry may have but one: the temporary
        // file's name does not grow with it.
        TargetCase{
            "NameOf250Bytes",
            [](const TempDir& d) { return (d / std::string(250, 'n')).string(); },
            0,
            {std::string(250, 'n')},
            [](const TempDir& d) { EXPECT_EQ(readText(d / std::string(250, 'n')), expectedOutput()); }},
        TargetCase{"RegularFileKeepsItsPermissions",
                   [](const TempDir& d) {
                     writeText(d / "out.csv", "previous\n");
                     // This is 0640, which differs from the 0644 a new file gets under the common
                     // mask 022, so a replacement with default permissions would be noticed.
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
                     // The folder takes the very name the output asks for. It must be refused,
                     // stay in place and receive nothing.
                     fs::create_directory(d / "out.csv");
                     return (d / "out.csv").string();
                   },
                   2,
                   {"out.csv"},
                   [](const TempDir& d) { EXPECT_TRUE(fs::is_empty(d / "out.csv")); }},
        TargetCase{"ReadOnlyFile",
                   [](const TempDir& d) {
                     writeText(d / "out.csv", "previous\n");
                     // Renaming over a file needs write permission on the folder only, so a
                     // read-only target is refused only if the run looks at the file itself.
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
                     // A relative link target resolves from the link's own folder, not from the
                     // working directory of the run.
                     fs::create_symlink("data/out.csv", d / "link.csv");
                     return (d / "link.csv").string();
                   },
                   0,
                   {"data", "link.csv"},
                   [](const TempDir& d) {
                     EXPECT_TRUE(fs::is_symlink(d / "link.csv"));
                     EXPECT_EQ(readText(d / "data" / "out.csv"), expectedOutput());
                     EXPECT_EQ(d.entries(), (std::vector<std::string>{"data", "link.csv"}));
                     // The outer listing shows "data" but not what is inside it, so a temporary
                     // file left beside the link's real target has to be looked for here.
                     std::vector<std::string> inData;
                     for (const auto& e : fs::directory_iterator(d / "data"))
                       inData.push_back(e.path().filename());
                     EXPECT_EQ(inData, std::vector<std::string>{"out.csv"});
                   }},
        TargetCase{"DanglingSymbolicLinkCreatesItsTarget",
                   [](const TempDir& d) {
                     // made.csv does not exist yet. The run must create it through the link, not
                     // replace the link with a regular file.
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
                   true},
        TargetCase{"DashIsStandardOutput",
                   [](const TempDir&) { return std::string("-"); },
                   0,
                   {"captured"},
                   [](const TempDir& d) { EXPECT_EQ(readText(d / "captured"), expectedOutput()); },
                   true},
        TargetCase{"SocketNobodyListensOn",
                   [](const TempDir& d) {
                     // Binding creates the entry and closing leaves it without a listener, so
                     // connecting fails. The entry must still be a socket afterwards, not a file
                     // put in its place.
                     close(boundSocket(d / "sock", 0));
                     return (d / "sock").string();
                   },
                   2,
                   {"sock"},
                   [](const TempDir& d) { EXPECT_TRUE(fs::is_socket(d / "sock")); }}),
    tovlex::test::CaseName());

// The input file as the output, under any name: {in} is the input and
// {alias} a link to it.
struct InputTargetCase {
  const char* name;
  std::vector<std::string> args;  // after --block
  bool stdinIsTheInput;           // standard input from {in}
  bool stdoutAppendsToTheInput;   // standard output opened to append to {in}
  // Goes through substituted() too: "{in}" becomes a path, while "standard output" is compared as
  // it stands.
  std::string refused;            // the name the message gives
};
using tovlex::test::PrintTo;

// Only a whole argument equal to a key is replaced, so "--input" passes unchanged and "{in}"
// becomes the path of in.csv in `dir`.
std::string substituted(std::string text, const TempDir& dir) {
  for (const auto& [key, name] : {std::pair{"{in}", "in.csv"}, std::pair{"{alias}", "alias.csv"}}) {
    if (text == key) text = (dir / name).string();
  }
  return text;
}

class CliInputTarget : public ::testing::TestWithParam<InputTargetCase> {};

// The input is reached by path, by link or by an inherited stream, so comparing path texts would
// not catch every case.
TEST_P(CliInputTarget, RefusesBeforeWritingAndLeavesTheInputAlone) {
  const InputTargetCase& c = GetParam();
  TempDir dir;
  const std::string csv = "time_in,phase_a,phase_b,phase_c\n0,1,2,3\n";
  writeText(dir / "in.csv", csv);
  fs::create_symlink("in.csv", dir / "alias.csv");
  std::vector<std::string> args{"--block", tovlex::test::echoBlockPath().string()};
  for (const auto& a : c.args) args.push_back(substituted(a, dir));
  tovlex::test::Streams streams;
  if (c.stdinIsTheInput) streams.in = (dir / "in.csv").string();
  std::optional<std::string> stdoutPath;
  if (c.stdoutAppendsToTheInput) {
    stdoutPath = (dir / "in.csv").string();
    // There is no O_TRUNC, so opening the stream leaves the input intact and any change found
    // later was written by the run.
    streams.outFlags = O_WRONLY | O_APPEND;
  }
  const auto r = runTovlex(args, stdoutPath, streams);
  EXPECT_EQ(r.exitCode, 2);
  // The full text is compared, so the message must name the target as the user gave it, the alias
  // and not the file it leads to.
  EXPECT_EQ(r.err, "tovlex-run: cannot write '" + substituted(c.refused, dir) + "': it is the input file\n");
  EXPECT_EQ(readText(dir / "in.csv"), csv);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"alias.csv", "in.csv"}));
}

// When both --output and standard output are the input, the expected message names the --output
// path.
INSTANTIATE_TEST_SUITE_P(
    InputFile, CliInputTarget,
    ::testing::Values(
        InputTargetCase{
            "OutputNamesItThroughALink", {"--input", "{in}", "--output", "{alias}"}, false, false, "{alias}"},
        InputTargetCase{"StandardOutputAppendsToIt", {"--input", "{alias}"}, false, true, "standard output"},
        InputTargetCase{
            "DashAppendsToIt", {"--input", "{in}", "--output", "-"}, false, true, "standard output"},
        InputTargetCase{
            "OutputAndStandardOutputAreIt", {"--input", "{in}", "--output", "{in}"}, false, true, "{in}"},
        InputTargetCase{
            "StandardInputAppendedToByStandardOutput", {"--input", "-"}, true, true, "standard output"}),
    tovlex::test::CaseName());

// The run reading the file by name is the reference for the run reading the same bytes from
// standard input.
TEST(CliTarget, DashReadsStandardInput) {
  TempDir dir;
  const std::string csv = "time_in,phase_a,phase_b,phase_c\n0,1,2,3\n0.01,4,5,6\n";
  writeText(dir / "in.csv", csv);
  writeText(dir / "bad.csv", csv + "0.02,1,2\n");
  const std::string echo = tovlex::test::echoBlockPath().string();
  const auto fromFile = runTovlex({"--block", echo, "--input", (dir / "in.csv").string()});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  tovlex::test::Streams streams;
  streams.in = (dir / "in.csv").string();
  const auto fromStdin = runTovlex({"--block", echo, "--input", "-"}, std::nullopt, streams);
  EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
  EXPECT_EQ(fromStdin.out, fromFile.out);
  streams.in = (dir / "bad.csv").string();
  const auto bad = runTovlex({"--block", echo, "--input", "-"}, std::nullopt, streams);
  EXPECT_EQ(bad.exitCode, 2);
  // The 42 characters end inside the word "found", which leaves the rest of the wording open.
  EXPECT_EQ(bad.err.substr(0, 42), "standard input:4:9: expected 4 fields, fou");
}

TEST(CliTarget, ListeningSocketGetsTheRowsAndStays) {
  TempDir dir;
  // Listening starts before the run does, so a connection waits in the queue even if the reader
  // thread is not yet at accept.
  const int listener = boundSocket(dir / "sock", 1);
  std::string received;
  // Reading happens in a thread because runTovlex holds this one until the run ends, and a full
  // socket buffer would otherwise block the writer.
  std::thread reader([&] {
    pollfd waiting{listener, POLLIN, 0};
    // After 20 seconds without a connection the thread gives up, so join() returns and the empty
    // text fails the comparison.
    if (poll(&waiting, 1, 20000) != 1) return;  // the run never connected
    const int connection = accept(listener, nullptr, nullptr);
    char buffer[4096];
    for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    close(connection);
  });
  auto args = kEchoRun;
  args.insert(args.end(), {"--output", (dir / "sock").string()});
  const auto r = runTovlex(args);
  // Joining first makes `received` complete and readable here without a lock, and keeps the
  // listener open while the thread uses it.
  reader.join();
  close(listener);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(received, expectedOutput());
  EXPECT_TRUE(fs::is_socket(dir / "sock"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"sock"});
}

// Control bytes and bytes outside ASCII in a name are escaped, and a long
// name cut, in messages of the files read and written.
TEST(CliTarget, MessagesQuoteFileNamesEscapedAndCut) {
  TempDir dir;
  // The name has 4 + 200 = 204 bytes, within the usual limit of 255 for one entry, while the whole
  // path exceeds 400 bytes and has to be cut.
  const fs::path folder = dir / ("ro\x1b\xff" + std::string(200, 'r'));
  fs::create_directory(folder);
  const fs::path odd = folder / std::string(200, 'r');
  writeText(odd, "previous\n");
  fs::permissions(odd, fs::perms::owner_read);
  const std::string echo = tovlex::test::echoBlockPath().string();
  // Only the last part is missing. The folder exists, so the error concerns the file.
  const std::string missing = odd.string() + "x";
  for (const auto& [option, name, reason] : {std::tuple{"--output", odd.string(), "read-only file\n"},
                                             std::tuple{"--input", missing, "No such file or directory\n"}}) {
    const auto r = runTovlex({"--block", echo, option, name});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("/ro\\x1b\\xffrr"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find_first_of("\x1b\xff"), std::string::npos) << r.err;
    // The size counts the bytes of the name itself, before escaping lengthens it and cutting
    // shortens it.
    EXPECT_TRUE(r.err.ends_with("'... (" + std::to_string(name.size()) + " bytes): " + reason)) << r.err;
    EXPECT_LT(r.err.size(), 360u) << r.err;
  }
  EXPECT_EQ(readText(odd), "previous\n");
}

// An ordinary open of a FIFO waits for the other end, so the reader needs its own thread. It sees
// the end of the data once the run closes its side.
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
  // On Linux, device 1,3 is the null device. Creating a node usually needs privilege, hence the
  // skip. With a node in the test's own folder, a run that replaced its target would not touch the
  // system's device.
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

// A long run to a private file, ended by `sig` once its temporary file
// exists; the temporary file is as private meanwhile.
void killMidRun(int sig) {
  TempDir dir;
  const auto output = dir / "out.csv";
  writeText(output, "previous\n");
  fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write);
  // The captured streams go to a second folder, so the first holds nothing but the output and the
  // temporary file.
  TempDir capture;
  // The requested length is far beyond what the test waits for, so the signal arrives before the
  // output is complete.
  const pid_t pid = tovlex::test::spawnTovlex(
      {"--block", "tovlex_pclass_12800_sf", "--signal", "seconds=100000", "--output", output.string()},
      (capture / "stdout").string(), (capture / "stderr").string());
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Two entries mean that the temporary file has joined out.csv. The deadline ends the wait if it
  // never appears.
  while (dir.entries().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(dir.entries().size(), 2u) << "no temporary file appeared";
  // Entries are sorted and '.' comes before 'o', so the temporary file is first.
  const std::string temp = dir.entries()[0];
  // The 14 characters are the 8 of ".tovlex-" and 6 more, whatever the output is called.
  EXPECT_EQ(temp.size(), 14u) << temp;
  EXPECT_EQ(temp.substr(0, 8), ".tovlex-");
  EXPECT_EQ(permissions(dir / temp), fs::perms::owner_read | fs::perms::owner_write);
  // Lets the run get past creating the file before it is interrupted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, sig);
  tovlex::test::RunResult r;
  tovlex::test::waitFor(pid, r);
  // The run must end by the signal itself, so that its parent can tell an interruption from an
  // ordinary exit.
  EXPECT_EQ(r.signal, sig);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.csv"});
  EXPECT_EQ(readText(output), "previous\n");
}

// SIGINT and SIGTERM can be caught, which gives the run the chance to remove its file. SIGKILL
// would not.
TEST(CliSignal, InterruptRemovesTheTemporaryFile) { killMidRun(SIGINT); }
TEST(CliSignal, TerminateRemovesTheTemporaryFile) { killMidRun(SIGTERM); }

}  // namespace
