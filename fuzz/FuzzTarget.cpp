// A libFuzzer target around one reader entry; KAVRA_FUZZ_ENTRY names it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kavra::fuzz::KAVRA_FUZZ_ENTRY({data, size});
    return 0;
}
