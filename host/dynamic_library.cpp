#include "host/dynamic_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tovlex::host::dynamic_library {

#ifdef _WIN32

// With an absolute path the loader looks for the library's own imports (the
// stand-in DLLs) in its folder first.
void* open(const std::filesystem::path& path, std::string& error) {
  HMODULE library = LoadLibraryExW(std::filesystem::absolute(path).wstring().c_str(), nullptr,
                                   LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                   0, text, sizeof text, nullptr);
    error = n > 0 ? std::string(text, n) : "LoadLibrary failed with error " + std::to_string(code);
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' '))
      error.pop_back();
  }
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

// An absolute path keeps dlopen from searching the library path.
void* open(const std::filesystem::path& path, std::string& error) {
  void* library = dlopen(std::filesystem::absolute(path).c_str(), kFlags);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "dlopen failed";
  }
  return library;
}

Function find(void* library, const char* name) { return reinterpret_cast<Function>(dlsym(library, name)); }

void close(void* library) { dlclose(library); }

#endif

}  // namespace tovlex::host::dynamic_library
