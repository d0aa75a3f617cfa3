#include "host/os.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/run_error.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tovlex::os {

namespace {

using run::InputError;

// The temporary file's name in the target's folder; X's become unique.
constexpr std::string_view kTempName = ".tovlex-XXXXXX";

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
int fstatFd(int fd, StatRecord* st) { return _fstat64(fd, st); }
bool isRegular(const StatRecord& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
int openRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int openTarget(const char* path, const StatRecord&) { return _open(path, _O_WRONLY | _O_BINARY); }
long long readSome(int fd, char* to, std::size_t size) {
  return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long long writeSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int closeFile(int fd) { return _close(fd); }
int removeFile(const char* path) { return _unlink(path); }
int flushToDisk(int fd) { return _commit(fd); }

// The C library's code for a Windows error, so that messages read as they
// do on Linux.
int errnoOf(DWORD code) {
  static constexpr struct {
    DWORD code;
    int error;
  } kCodes[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EBUSY},
      {ERROR_LOCK_VIOLATION, EBUSY},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_WRITE_PROTECT, EROFS},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_INVALID_NAME, EINVAL},
      {ERROR_DIRECTORY, ENOTDIR},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_OUTOFMEMORY, ENOMEM},
  };
  for (const auto& c : kCodes) {
    if (c.code == code) return c.error;
  }
  return EIO;
}
// errno set from the last Windows error; returns -1.
int failedCall() {
  errno = errnoOf(GetLastError());
  return -1;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }
// Whether closing the file deletes it.
bool setDeleteOnClose(int fd, bool remove) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(handleOf(fd), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A new file named `folder` + kTempName with the X's unique, in `path`, that
// closing deletes (so does the end of the process, however it ends) until
// commit() renames it. Returns the descriptor, or -1 with errno set.
int createTemp(std::string& path) {
  const std::string stem = path + std::string(kTempName.substr(0, kTempName.find('X')));
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    // The clock, the process and the attempt, mixed (splitmix64's finaliser).
    std::uint64_t mixed =
        GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^ (attempt * 0x9e3779b97f4a7c15ull);
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebull;
    char unique[7];
    std::snprintf(unique, sizeof unique, "%06llx",
                  static_cast<unsigned long long>((mixed ^ (mixed >> 31)) & 0xffffff));
    path = stem + unique;
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return failedCall();
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileA(path.c_str());
      return -1;
    }
    if (!setDeleteOnClose(fd, true)) {
      const int error = errnoOf(GetLastError());
      _close(fd);
      DeleteFileA(path.c_str());
      errno = error;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}
// Clears the deletion on close, renames the open file (its handle shares
// deletion) onto `to` and closes it; a file not renamed is deleted.
int renameOnto(int fd, const char* from, const char* to) {
  int result = 0;
  if (!setDeleteOnClose(fd, false) ||
      !MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = failedCall();
    setDeleteOnClose(fd, true);
  }
  if (_close(fd) != 0) result = -1;
  return result;
}
int syncFolderOf(const std::string&) { return 0; }
void forgetTemp() {}

std::optional<FileId> idOfFd(int fd) {
  BY_HANDLE_FILE_INFORMATION info;
  const HANDLE handle = handleOf(fd);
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
// The file an existing name leads to, through any symbolic links.
std::string resolveExisting(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  char resolved[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(handle, resolved, sizeof resolved, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (n == 0 || n >= sizeof resolved) return path;
  std::string_view name(resolved, n);
  if (name.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(name.substr(8));
  if (name.starts_with("\\\\?\\")) name.remove_prefix(4);
  return std::string(name);
}
std::string resolveMissing(const std::string& path) { return path; }
int setFinalMode(int, const StatRecord*) { return 0; }
#else
using StatRecord = struct stat;
int statPath(const char* path, StatRecord* st) { return stat(path, st); }
int fstatFd(int fd, StatRecord* st) { return fstat(fd, st); }
bool isRegular(const StatRecord& st) { return S_ISREG(st.st_mode); }
int openRead(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
// A stream connection to a listening Unix socket.
int connectSocket(const char* path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  if (length >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path, length + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}
int openTarget(const char* path, const StatRecord& st) {
  if (S_ISSOCK(st.st_mode)) return connectSocket(path);
  return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
}
long long readSome(int fd, char* to, std::size_t size) { return ::read(fd, to, size); }
long long writeSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int closeFile(int fd) { return close(fd); }
int removeFile(const char* path) { return unlink(path); }
int flushToDisk(int fd) { return fsync(fd); }

// The temporary file that an interrupting signal removes.
volatile std::sig_atomic_t g_haveTemp = 0;
char g_tempPath[PATH_MAX];
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTempAndEnd(int sig) {
  if (g_haveTemp != 0) unlink(g_tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void forgetTemp() { g_haveTemp = 0; }

// The ending signals held back while a temporary file is created and
// registered, so that none can leave it behind or remove another file.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kEndingSignals) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A new file named `folder` + kTempName with the X's unique, in `path`,
// readable and writable by its owner only, which an interrupting signal
// removes. Returns the descriptor, or -1 with errno set.
int createTemp(std::string& path) {
  path += kTempName;
  if (path.size() >= sizeof g_tempPath) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const EndingSignalsHeld held;
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) {
    std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
    g_haveTemp = 1;
  }
  return fd;
}
// Closes the file and renames it onto `to`.
int renameOnto(int fd, const char* from, const char* to) {
  if (close(fd) != 0) return -1;
  return rename(from, to);
}
// Makes a rename in the folder of `path` last.
int syncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = fsync(fd);
  const int error = errno;
  close(fd);
  errno = error;
  // Some file systems cannot sync a folder; the rename stands.
  return synced == 0 || errno == EINVAL ? 0 : -1;
}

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
// The process's file mode creation mask, read where the kernel shows it so
// that it never changes; else set and set back.
mode_t creationMask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(077);
  umask(mask);
  return mask;
}
// The mode of the file replaced, as root its owner too; a new file's mode
// otherwise.
int setFinalMode(int fd, const StatRecord* replaced) {
  if (replaced == nullptr) return fchmod(fd, 0666 & ~creationMask());
  if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    // Only a privileged user may give a file away; the mode still applies.
  }
  return fchmod(fd, replaced->st_mode & 07777);
}
#endif

[[noreturn]] void failRead(const std::string& name, int error) {
  throw InputError("tovlex-run: cannot read " + run::quoteName(name) + ": " + std::strerror(error));
}

}  // namespace

bool hasDeliverableSuffix(std::string_view path) {
  if (path.size() < kDeliverableSuffix.size()) return false;
  const auto tail = path.substr(path.size() - kDeliverableSuffix.size());
#ifdef _WIN32
  return std::equal(tail.begin(), tail.end(), kDeliverableSuffix.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
#else
  return tail == kDeliverableSuffix;
#endif
}

InputFile::InputFile(const std::string& path) : name_(path) {
  if (path == kStandardStream) {
    name_ = "standard input";
  } else {
    fd_ = openRead(path.c_str());
    if (fd_ < 0) failRead(name_, errno);
    ownsFd_ = true;
  }
  StatRecord st;
  if (fstatFd(fd_, &st) == 0 && isRegular(st)) id_ = idOfFd(fd_);
}

InputFile::~InputFile() {
  if (ownsFd_) closeFile(fd_);
}

std::size_t InputFile::read(char* to, std::size_t size) {
  for (;;) {
    const long long n = readSome(fd_, to, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) failRead(name_, errno);
  }
}

OutputFile::OutputFile() : OutputFile(std::string(kStandardStream), std::nullopt) {}

OutputFile::OutputFile(const std::string& target, const std::optional<FileId>& input) : name_(target) {
  if (target == kStandardStream) {
    name_ = "standard output";
    refuseInput(idOfFd(1), input);
    return;
  }
  StatRecord st;
  if (statPath(target.c_str(), &st) != 0) {
    if (errno != ENOENT) fail(errno);
    openReplacement(resolveMissing(target), nullptr);
    return;
  }
  const auto id = idOfPath(target);
  refuseInput(id, input);
  if (id && id == idOfFd(1)) return;  // standard output itself
  if (!isRegular(st)) {
    fd_ = openTarget(target.c_str(), st);
    if (fd_ < 0) fail(errno);
    ownsFd_ = true;
    return;
  }
  if (readOnly(target, st)) refuse("read-only file");
  openReplacement(resolveExisting(target), &st);
}

void OutputFile::refuseInput(const std::optional<FileId>& target, const std::optional<FileId>& input) const {
  if (target && target == input) refuse("it is the input file");
}

void OutputFile::openReplacement(const std::string& resolved, const void* replaced) {
  resolved_ = resolved;
  const auto slash = resolved.find_last_of(kPathSeparators);
  temp_ = slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
  fd_ = createTemp(temp_);
  if (fd_ < 0) {
    const int error = errno;
    temp_.clear();
    fail(error);
  }
  ownsFd_ = true;
  if (setFinalMode(fd_, static_cast<const StatRecord*>(replaced)) != 0) {
    const int error = errno;
    discard();  // no destructor runs for a constructor that throws
    fail(error);
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (ownsFd_) closeFile(fd_);
  ownsFd_ = false;
  if (!temp_.empty()) {
    removeFile(temp_.c_str());
    forgetTemp();
    temp_.clear();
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
  if (temp_.empty()) {
    ownsFd_ = false;
    if (closeFile(fd_) != 0) fail(errno);
    return;
  }
  if (flushToDisk(fd_) != 0) fail(errno);
  ownsFd_ = false;
  if (renameOnto(fd_, temp_.c_str(), resolved_.c_str()) != 0) fail(errno);
  forgetTemp();
  temp_.clear();
  if (syncFolderOf(resolved_) != 0) fail(errno);
}

void OutputFile::fail(int error) const { refuse(std::strerror(error)); }

void OutputFile::refuse(const char* why) const {
  throw InputError("tovlex-run: cannot write " + run::quoteName(name_) + ": " + why);
}

#ifdef _WIN32
namespace {
// The temporary file is deleted when its handle closes, which ending the
// process does: an interrupt only has to end it, at once, without running
// the exit code of a program that may be in the middle of a write.
BOOL WINAPI endOnInterrupt(DWORD) {
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}
}  // namespace

void prepareProcess() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(endOnInterrupt, TRUE);
}

std::filesystem::path executableDir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      throw InputError(std::string("tovlex-run: cannot find the program's folder: ") +
                       std::strerror(errnoOf(GetLastError())));
    }
    if (n < path.size()) return std::filesystem::path(path.substr(0, n)).parent_path();
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
}
#else
void prepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  for (const int sig : kEndingSignals) {
    struct sigaction action = {};
    action.sa_handler = removeTempAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

std::filesystem::path executableDir() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw InputError("tovlex-run: cannot find the program's folder: " + ec.message());
  return path.parent_path();
}
#endif

}  // namespace tovlex::os
