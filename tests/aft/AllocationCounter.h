#pragma once
// Number of operator new calls made so far by this test program (allocation_counter.cpp).

namespace kavra::test {
long AllocationCount();
}
