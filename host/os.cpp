#include "host/os.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/run_error.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace tovlex::os {

namespace {

using run::InputError;

#ifdef _WIN32
using StatRecord = struct _stat64;
// Devices such as NUL and CON have no file status: an existing name that
// opens as a character device or a pipe counts as one.
int statPath(const char* path, StatRecord* st) {
  if (_stat64(path, st) == 0) return 0;
  const HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return -1;
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    errno = ENOENT;
    return -1;
  }
  *st = {};
  st->st_mode = _S_IFCHR;
  return 0;
}
bool isRegular(const StatRecord& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
int openRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int openWrite(const char* path) { return _open(path, _O_WRONLY | _O_BINARY); }
int createExclusive(const char* path, int) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long readSome(int fd, char* to, std::size_t size) {
  return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long long writeSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int closeFile(int fd) { return _close(fd); }
int removeFile(const char* path) { return _unlink(path); }
int replaceFile(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = EACCES;
  return -1;
}
int processId() { return _getpid(); }
std::optional<FileId> idOfFd(int fd) {
  BY_HANDLE_FILE_INFORMATION info;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}
std::optional<FileId> idOfPath(const std::string& path) {
  const int fd = openRead(path.c_str());
  if (fd < 0) return std::nullopt;
  auto id = idOfFd(fd);
  closeFile(fd);
  return id;
}
bool readOnly(const std::string&, const StatRecord& st) { return (st.st_mode & _S_IWRITE) == 0; }
// Symbolic links are followed by the file system itself.
std::string resolveExisting(const std::string& path) { return path; }
std::string resolveMissing(const std::string& path) { return path; }
void keepOwnerAndMode(int, const StatRecord&) {}
#else
using StatRecord = struct stat;
int statPath(const char* path, StatRecord* st) { return stat(path, st); }
bool isRegular(const StatRecord& st) { return S_ISREG(st.st_mode); }
int openRead(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
int openWrite(const char* path) { return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC); }
int createExclusive(const char* path, int mode) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
}
long long readSome(int fd, char* to, std::size_t size) { return ::read(fd, to, size); }
long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int closeFile(int fd) { return close(fd); }
int removeFile(const char* path) { return unlink(path); }
int replaceFile(const char* from, const char* to) { return rename(from, to); }
int processId() { return static_cast<int>(getpid()); }
FileId idOf(const StatRecord& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
std::optional<FileId> idOfFd(int fd) {
  StatRecord st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return idOf(st);
}
std::optional<FileId> idOfPath(const std::string& path) {
  StatRecord st;
  if (statPath(path.c_str(), &st) != 0) return std::nullopt;
  return idOf(st);
}
// Root may write anything: a file without any write permission still counts
// as read-only.
bool readOnly(const std::string& path, const StatRecord& st) {
  return access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}
std::string resolveExisting(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}
// Follows a chain of symbolic links that ends at a name not yet there.
std::string resolveMissing(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    StatRecord st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const auto n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return path;
    const std::filesystem::path next(std::string(link, static_cast<std::size_t>(n)));
    path = next.is_absolute() ? next.string() : (std::filesystem::path(path).parent_path() / next).string();
  }
  return path;
}
void keepOwnerAndMode(int fd, const StatRecord& st) {
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only a privileged user may give a file away; the mode still applies.
  }
  fchmod(fd, st.st_mode & 07777);
}
#endif

// The temporary file that an interrupting signal removes.
volatile std::sig_atomic_t g_haveTemp = 0;
char g_tempPath[4096];

void registerTemp(const std::string& path) {
  g_haveTemp = 0;
  if (path.size() >= sizeof g_tempPath) return;
  std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
  g_haveTemp = 1;
}

extern "C" void removeTempAndEnd(int sig) {
  if (g_haveTemp != 0) removeFile(g_tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

[[noreturn]] void failRead(const std::string& path, int error) {
  throw InputError("tovlex-run: cannot read '" + path + "': " + std::strerror(error));
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path), fd_(openRead(path.c_str())) {
  if (fd_ < 0) failRead(path_, errno);
  StatRecord st;
#ifdef _WIN32
  const int got = _fstat64(fd_, &st);
#else
  const int got = fstat(fd_, &st);
#endif
  if (got == 0 && isRegular(st)) id_ = idOfFd(fd_);
}

InputFile::~InputFile() { closeFile(fd_); }

std::size_t InputFile::read(char* to, std::size_t size) {
  for (;;) {
    const long long n = readSome(fd_, to, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) failRead(path_, errno);
  }
}

OutputFile::OutputFile() : name_("standard output") {}

OutputFile::OutputFile(const std::string& target, const std::optional<FileId>& input) : name_(target) {
  StatRecord st;
  if (statPath(target.c_str(), &st) != 0) {
    if (errno != ENOENT) fail(errno);
    openReplacement(resolveMissing(target), nullptr);
    return;
  }
  const auto id = idOfPath(target);
  if (id && id == idOfFd(1)) return;  // standard output itself
  if (!isRegular(st)) {
    fd_ = openWrite(target.c_str());
    if (fd_ < 0) fail(errno);
    ownsFd_ = true;
    return;
  }
  if (id && id == input) throw InputError("tovlex-run: cannot write '" + target + "': it is the input file");
  if (readOnly(target, st)) throw InputError("tovlex-run: cannot write '" + target + "': read-only file");
  openReplacement(resolveExisting(target), &st);
}

void OutputFile::openReplacement(const std::string& resolved, const void* replaced) {
  resolved_ = resolved;
  temp_ = resolved + ".tmp-" + std::to_string(processId());
  registerTemp(temp_);
  fd_ = createExclusive(temp_.c_str(), 0666);
  if (fd_ < 0) {
    const int error = errno;
    g_haveTemp = 0;
    temp_.clear();
    fail(error);
  }
  ownsFd_ = true;
  if (replaced != nullptr) keepOwnerAndMode(fd_, *static_cast<const StatRecord*>(replaced));
}

OutputFile::~OutputFile() {
  if (ownsFd_) closeFile(fd_);
  if (!temp_.empty()) {
    removeFile(temp_.c_str());
    g_haveTemp = 0;
  }
}

void OutputFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const long long n = writeSome(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::commit() {
  if (!ownsFd_) return;
  ownsFd_ = false;
  if (closeFile(fd_) != 0) fail(errno);
  if (temp_.empty()) return;
  if (replaceFile(temp_.c_str(), resolved_.c_str()) != 0) fail(errno);
  g_haveTemp = 0;
  temp_.clear();
}

void OutputFile::fail(int error) const {
  throw InputError("tovlex-run: cannot write '" + name_ + "': " + std::strerror(error));
}

void prepareProcess() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  for (const int sig : {SIGINT, SIGTERM, SIGBREAK}) std::signal(sig, removeTempAndEnd);
#else
  std::signal(SIGPIPE, SIG_IGN);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action = {};
    action.sa_handler = removeTempAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
#endif
}

std::filesystem::path executableDir() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n)).parent_path();
#else
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
#endif
}

}  // namespace tovlex::os
