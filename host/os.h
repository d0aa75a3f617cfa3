// Everything tovlex-run asks of the operating system: reading the input
// file, the output target, cleanup on interrupts and where the program
// lives. The only unit with platform branches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovlex::os {

#if defined(_WIN64)
constexpr std::string_view kDeliverableSuffix = ".mexw64";
constexpr std::string_view kPathSeparators = "/\\";
#elif defined(_WIN32)
constexpr std::string_view kDeliverableSuffix = ".mexw32";
constexpr std::string_view kPathSeparators = "/\\";
#else
constexpr std::string_view kDeliverableSuffix = ".mexa64";
constexpr std::string_view kPathSeparators = "/";
#endif

// The file name that stands for standard input or standard output.
constexpr std::string_view kStandardStream = "-";

// Whether `path` ends in kDeliverableSuffix, in any letter case where file
// names ignore it (Windows).
bool hasDeliverableSuffix(std::string_view path);

// What tells two names of one file apart from two files.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// Bytes read in chunks; read() returns 0 at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(char* to, std::size_t size) = 0;
};

// A file opened for reading, or standard input for kStandardStream; every
// failure is a run::InputError naming it.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t read(char* to, std::size_t size) override;
  // The path, or "standard input".
  const std::string& name() const { return name_; }
  // Set for a regular file.
  const std::optional<FileId>& id() const { return id_; }

 private:
  std::string name_;
  int fd_ = 0;
  bool ownsFd_ = false;
  std::optional<FileId> id_;
};

// Where the output goes.
// - Standard output (kStandardStream, or a target that names the file
//   standard output writes): written as it comes.
// - A target that exists and is not a regular file: a device or a FIFO is
//   opened, a Unix socket connected to, and written as it comes.
// - A regular file, or a name that does not exist yet, reached through any
//   symbolic links: a temporary file of a unique name in the folder of the
//   resolved target, private until it takes the mode of the file it
//   replaces (or of a new file), flushed to disk and renamed onto it by
//   commit(). An interrupt or a destruction before commit() removes it.
// The input file itself (under any name, standard output included) and a
// read-only target are refused. Every failure is a run::InputError naming
// the target.
class OutputFile {
 public:
  OutputFile();  // standard output
  OutputFile(const std::string& target, const std::optional<FileId>& input);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const char* data, std::size_t size);
  void commit();

 private:
  [[noreturn]] void fail(int error) const;
  [[noreturn]] void refuse(const char* why) const;
  void refuseInput(const std::optional<FileId>& target, const std::optional<FileId>& input) const;
  void openReplacement(const std::string& resolved, const void* replaced);
  // Closes the file and removes a temporary file.
  void discard();

  std::string name_;  // as the user gave it, for messages
  int fd_ = 1;
  bool ownsFd_ = false;
  std::string temp_;      // set while a temporary file exists
  std::string resolved_;  // what commit() renames it onto
};

// Once, before anything else: standard input and output in binary mode,
// write errors on a closed pipe reported as errors rather than by a signal,
// and the temporary file removed when an interrupt ends the process: on
// Linux SIGINT, SIGTERM or SIGHUP, after which the process ends by the same
// signal; on Windows Ctrl-C, Ctrl-Break or the closing console, which end it
// with STATUS_CONTROL_C_EXIT.
void prepareProcess();

// The folder of the running executable.
std::filesystem::path executableDir();

}  // namespace tovlex::os
