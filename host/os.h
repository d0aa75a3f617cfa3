// Everything tovlex-run asks of the operating system: reading the input
// file, the output target, cleanup on interrupting signals and where the
// program lives. The only unit with platform branches.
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

// A file opened for reading; every failure is a run::InputError naming it.
class InputFile final : public ByteSource {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t read(char* to, std::size_t size) override;
  // Set for a regular file.
  const std::optional<FileId>& id() const { return id_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::optional<FileId> id_;
};

// Where the output goes.
// - Standard output, or a target that names the same file: written as it
//   comes.
// - A target that exists and is not a regular file (a device, a FIFO):
//   opened and written as it comes.
// - A regular file, or a name that does not exist yet, reached through any
//   symbolic links: a temporary file beside the resolved target, with the
//   permissions of the file it replaces, renamed onto it by commit(). An
//   interrupting signal or a destruction before commit() removes it.
// A read-only target and the input file itself are refused. Every failure
// is a run::InputError naming the target.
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
  void openReplacement(const std::string& resolved, const void* replaced);

  std::string name_;  // as the user gave it, for messages
  int fd_ = 1;
  bool ownsFd_ = false;
  std::string temp_;      // set while a temporary file exists
  std::string resolved_;  // what commit() renames it onto
};

// Once, before anything else: standard output in binary mode, write errors
// on a closed pipe reported as errors rather than by a signal, and the
// temporary file removed when SIGINT, SIGTERM (or SIGHUP) ends the process,
// which then ends by the same signal.
void prepareProcess();

// The folder of the running executable.
std::filesystem::path executableDir();

}  // namespace tovlex::os
