// The platform's dynamic loader: a deliverable loaded into the process, and
// the export its gateway carries on this platform.
#pragma once

#include <filesystem>
#include <string>

namespace tovlex::host::dynamic_library {

// The 32-bit Windows builds export the gateway as _mexFunction.
#if defined(_WIN32) && !defined(_WIN64)
inline constexpr const char* kGatewayExport = "_mexFunction";
#else
inline constexpr const char* kGatewayExport = "mexFunction";
#endif

using Function = void (*)();

// The loaded library, or null with `error` set to the loader's reason.
void* open(const std::filesystem::path& path, std::string& error);
// The exported function `name`, or null.
Function find(void* library, const char* name);
void close(void* library);

}  // namespace tovlex::host::dynamic_library
