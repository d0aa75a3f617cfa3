// Stand-in for the mx (matrix) and mex (gateway) services that the
// S-function frame uses. Implemented by libmx and libmex.
#pragma once

#include <cstddef>
#include <cstdint>

#if (defined(TOVLEX_BUILDING_MX) || defined(TOVLEX_BUILDING_MEX)) && defined(_WIN32)
#define TOVLEX_MEX_API __declspec(dllexport)
#elif defined(TOVLEX_BUILDING_MX) || defined(TOVLEX_BUILDING_MEX)
#define TOVLEX_MEX_API __attribute__((visibility("default")))
#else
#define TOVLEX_MEX_API
#endif

extern "C" {

enum mxClassID { mxDOUBLE_CLASS = 6, mxUINT64_CLASS = 15 };
enum mxComplexity { mxREAL = 0 };

// A matrix array: its class, its dimensions and m * n elements of 8 bytes
// (both classes). Made and destroyed by libmx; the accessors below read it
// in place, so that a gateway call costs no call into the library.
struct mxArray {
  mxClassID classId;
  std::size_t m;
  std::size_t n;
  void* data;
};

// ---- libmx ---------------------------------------------------------------
TOVLEX_MEX_API mxArray* mxCreateDoubleMatrix(std::size_t m, std::size_t n, mxComplexity c);
TOVLEX_MEX_API mxArray* mxCreateDoubleScalar(double value);
TOVLEX_MEX_API mxArray* mxCreateNumericMatrix(std::size_t m, std::size_t n, mxClassID id, mxComplexity c);
TOVLEX_MEX_API void mxDestroyArray(mxArray* a);

inline mxClassID mxGetClassID(const mxArray* a) { return a->classId; }
inline std::size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
inline void* mxGetData(const mxArray* a) { return a->data; }
// Null unless the array is of class double.
inline double* mxGetPr(const mxArray* a) {
  return a->classId == mxDOUBLE_CLASS ? static_cast<double*>(a->data) : nullptr;
}
// The first element as a double; 0.0 for an empty array.
inline double mxGetScalar(const mxArray* a) {
  if (mxGetNumberOfElements(a) == 0) return 0.0;
  if (a->classId == mxUINT64_CLASS) return static_cast<double>(*static_cast<const std::uint64_t*>(a->data));
  return *static_cast<const double*>(a->data);
}

// Memory of the runtime; the blocks allocate their instance data with it.
TOVLEX_MEX_API void* mxMalloc(std::size_t n);
TOVLEX_MEX_API void mxFree(void* p);
// Host control for tests: make the n-th allocation from now (1 = the next
// one) fail; 0 disarms. Counts the live allocations.
TOVLEX_MEX_API void mxFailAllocation(int nth);
TOVLEX_MEX_API long mxLiveAllocations(void);

// ---- libmex --------------------------------------------------------------
// Records the message as the gateway's error; the caller returns after it.
TOVLEX_MEX_API void mexErrMsgTxt(const char* msg);
TOVLEX_MEX_API void mexWarnMsgTxt(const char* msg);
// Host side: the last error of the gateway (null if none) and its reset.
TOVLEX_MEX_API const char* mexLastError(void);
TOVLEX_MEX_API void mexClearError(void);

// The gateway every deliverable exports.
typedef void (*MexFunctionFn)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}
