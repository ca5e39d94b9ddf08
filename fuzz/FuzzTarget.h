#pragma once
// The entry point every fuzz target defines, in the form fuzzing engines call, and the check that
// stops a run loudly when a property of the code under test does not hold. One process runs input after
// input, so a target resets whatever it changes: an input's result never depends on the ones before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)
