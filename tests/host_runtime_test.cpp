// libmx and libmex: the arrays of the calling convention, the allocation
// failure hook and the gateway's error channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/mex.h"

namespace {

TEST(MxArrays, CarryTheMethodFlagAndASimStructAddress) {
  mxArray* flag = mxCreateDoubleScalar(4.0);
  EXPECT_EQ(mxGetClassID(flag), mxDOUBLE_CLASS);
  EXPECT_EQ(mxGetScalar(flag), 4.0);

  // An address above 2^53 must survive exactly through the data pointer.
  const std::uint64_t address = 0x7ffd'1234'5678'9abfULL;
  mxArray* pointer = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
  *static_cast<std::uint64_t*>(mxGetData(pointer)) = address;
  EXPECT_EQ(mxGetClassID(pointer), mxUINT64_CLASS);
  EXPECT_EQ(mxGetNumberOfElements(pointer), 1u);
  // Compared as an integer. Doubles of this size are 1024 apart, so passing the address through
  // one would change its low bits.
  EXPECT_EQ(*static_cast<std::uint64_t*>(mxGetData(pointer)), address);
  // The double accessor must return null for an array of another class.
  EXPECT_EQ(mxGetPr(pointer), nullptr);

  mxArray* sizes = mxCreateDoubleMatrix(1, 32, mxREAL);
  ASSERT_EQ(mxGetNumberOfElements(sizes), 32u);
  // A new double matrix has to be zero-filled, since nothing was written to it.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(mxGetPr(sizes)[i], 0.0) << i;

  for (mxArray* a : {flag, pointer, sizes}) mxDestroyArray(a);
}

class MxMalloc : public ::testing::TestWithParam<int> {
 protected:
  // Runs after a failed test too, so an armed failure cannot reach a later test in the same
  // process.
  void TearDown() override { mxFailAllocation(0); }
};

// The nth allocation from arming fails, the others succeed, and the hook
// fires once; only successful allocations count as live.
TEST_P(MxMalloc, FailsExactlyTheNthAllocationOnce) {
  const int nth = GetParam();
  const long before = mxLiveAllocations();
  mxFailAllocation(nth);
  std::vector<void*> blocks;
  for (int i = 1; i <= 5; ++i) {
    void* p = mxMalloc(24);
    // Counted from 1 like the hook. With nth 2, only the second call returns null, four blocks are
    // kept and the live count rises by 4.
    EXPECT_EQ(p == nullptr, i == nth) << "allocation " << i;
    if (p != nullptr) {
      // Writes all 24 bytes, so a block that is too small can show up under a sanitizer.
      std::memset(p, 0xab, 24);
      blocks.push_back(p);
    }
  }
  EXPECT_EQ(mxLiveAllocations(), before + static_cast<long>(blocks.size()));
  for (void* p : blocks) mxFree(p);
  // Freeing null must leave the live count alone, which the next check would reveal.
  mxFree(nullptr);
  EXPECT_EQ(mxLiveAllocations(), before);
}

// The first, an inner and the last of the five allocations.
INSTANTIATE_TEST_SUITE_P(Nth, MxMalloc, ::testing::Values(1, 2, 5));

TEST(MxMallocDisarm, ZeroCancelsAnArmedFailure) {
  mxFailAllocation(2);
  mxFailAllocation(0);
  // Three allocations go past the second, the one that was armed to fail.
  for (int i = 0; i < 3; ++i) {
    void* p = mxMalloc(8);
    EXPECT_NE(p, nullptr);
    mxFree(p);
  }
}

TEST(MexErrors, LastErrorIsACopyUntilCleared) {
  // The error is shared state, so any left by an earlier test is cleared first.
  mexClearError();
  EXPECT_EQ(mexLastError(), nullptr);

  char message[] = "first failure";
  mexErrMsgTxt(message);
  // Overwrites the caller's buffer but keeps its terminating null. A stored pointer would now read
  // as a row of x.
  std::memset(message, 'x', sizeof message - 1);
  ASSERT_NE(mexLastError(), nullptr);
  EXPECT_STREQ(mexLastError(), "first failure");

  mexErrMsgTxt("second failure");
  EXPECT_STREQ(mexLastError(), "second failure");

  mexClearError();
  EXPECT_EQ(mexLastError(), nullptr);
  // An empty message still counts as an error: the result is a pointer to "", while null means no
  // error.
  mexErrMsgTxt("");
  ASSERT_NE(mexLastError(), nullptr);
  EXPECT_STREQ(mexLastError(), "");
  mexClearError();
}

}  // namespace
