#include "p_class/registration.h"

#include <cstdio>
#include <cstring>

namespace tovlex {

namespace {

// Base64 (standard alphabet, '=' padding) of the UTF-16LE text of an ASCII
// string with its terminating zero code unit.
char* append_encoded_utf16(char* out, const char* text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned char bytes[512];
  std::size_t n = 0;
  for (const char* c = text;; ++c) {
    bytes[n++] = static_cast<unsigned char>(*c);
    bytes[n++] = 0;
    if (*c == '\0') break;
  }
  for (std::size_t i = 0; i < n; i += 3) {
    const std::size_t left = n - i;
    const unsigned v = (bytes[i] << 16) | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = left > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

char* append(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

}  // namespace

const char* multi_instance_diagnostic(const char* model_name) {
  static char text[2048];
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s/Exact_Fs_Sampling/Mod/Floor_To_Int32/S-Function", model_name,
                model_name);
  char* out = text;
  out = append(out,
               "<diag_root><diag id=\"Simulink:blocks:UserSFcnBlockDoesNotSupportMultiExecInstances\">"
               "<arguments><arg type=\"encoded\">");
  out = append_encoded_utf16(out, path);
  out = append(out, "</arg><arg type=\"encoded\">");
  out = append_encoded_utf16(out, "<__iiSS__></__iiSS__>");
  out = append(out, "</arg><arg type=\"encoded\">");
  out = append_encoded_utf16(out, "<__iterBlk__></__iterBlk__>");
  out = append(out, "</arg></arguments></diag>\n</diag_root>");
  *out = '\0';
  return text;
}

const char* dwork_name(int n) {
  static char names[kMaxDWork][12];
  std::snprintf(names[n], sizeof names[n], "DWORK%d", n);
  return names[n];
}

}  // namespace tovlex
