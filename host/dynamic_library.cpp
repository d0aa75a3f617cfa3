#include "host/dynamic_library.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tovlex::host::dynamic_library {

#ifdef _WIN32

// The system's text for `code`, its inserts (%1 and the like, never filled
// by the system here) replaced by `insert`, without the final line break.
std::string systemMessage(DWORD code, const std::string& insert) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                 text, sizeof text, nullptr);
  if (n == 0) return "LoadLibrary failed with error " + std::to_string(code);
  std::string message;
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] == '%' && i + 1 < n && text[i + 1] >= '1' && text[i + 1] <= '9') {
      message += insert;
      while (i + 1 < n && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
    } else {
      message += text[i];
    }
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// With an absolute path the loader looks for the library's own imports (the
// stand-in DLLs) in its folder first. The message names the library only
// as "the file": the caller's message names it already.
void* open(const std::filesystem::path& path, std::string& error) {
  HMODULE library = LoadLibraryExW(std::filesystem::absolute(path).wstring().c_str(), nullptr,
                                   LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) error = systemMessage(GetLastError(), "the file");
  return library;
}

Function find(void* library, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

#ifdef TOVLEX_KEEP_LOADED
constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;
#endif

// An absolute path keeps dlopen from searching the library path. The
// message leaves out the path the loader puts first: the caller's message
// names the library already.
void* open(const std::filesystem::path& path, std::string& error) {
  const std::string absolute = std::filesystem::absolute(path).string();
  void* library = dlopen(absolute.c_str(), kFlags);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "dlopen failed";
    if (error.starts_with(absolute + ": ")) error.erase(0, absolute.size() + 2);
  }
  return library;
}

Function find(void* library, const char* name) { return reinterpret_cast<Function>(dlsym(library, name)); }

void close(void* library) { dlclose(library); }

#endif

}  // namespace tovlex::host::dynamic_library
