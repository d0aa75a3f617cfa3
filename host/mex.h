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

struct mxArray;

enum mxClassID { mxDOUBLE_CLASS = 6, mxUINT64_CLASS = 15 };
enum mxComplexity { mxREAL = 0 };

// ---- libmx ---------------------------------------------------------------
TOVLEX_MEX_API mxArray* mxCreateDoubleMatrix(std::size_t m, std::size_t n, mxComplexity c);
TOVLEX_MEX_API mxArray* mxCreateDoubleScalar(double value);
TOVLEX_MEX_API mxArray* mxCreateNumericMatrix(std::size_t m, std::size_t n, mxClassID id, mxComplexity c);
TOVLEX_MEX_API void mxDestroyArray(mxArray* a);
TOVLEX_MEX_API mxClassID mxGetClassID(const mxArray* a);
TOVLEX_MEX_API std::size_t mxGetNumberOfElements(const mxArray* a);
TOVLEX_MEX_API double* mxGetPr(const mxArray* a);
TOVLEX_MEX_API void* mxGetData(const mxArray* a);
TOVLEX_MEX_API double mxGetScalar(const mxArray* a);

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
