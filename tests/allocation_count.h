// The heap allocations of this process, counted by allocation_count.cpp,
// which a test or benchmark program links in: every allocation function of
// the C library and every form of operator new counts each call once.
#pragma once

namespace tovlex::test {

// Allocations since the program started, and the bytes they asked for.
long allocation_count();
long allocated_bytes();

}  // namespace tovlex::test
