// Edge coverage for AFL++ from GCC's own instrumentation. The sources need GCC (-fexec-charset), whose
// -fsanitize-coverage=trace-pc calls this at every basic block; AFL++'s runtime, linked beside it, maps
// afl-fuzz's coverage table and runs the fork server and the persistent loop. Each block's place is
// hashed into the table and counted together with the block before it, as afl-fuzz expects.
#include <cstdint>

extern "C" uint8_t* __afl_area_ptr;

namespace {

constexpr uintptr_t kMapSize = 1 << 16;  // afl-fuzz's default table
thread_local uintptr_t previous;

}  // namespace

extern "C" [[gnu::no_sanitize_coverage, gnu::no_sanitize("address", "undefined")]] void __sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const uintptr_t here = ((pc ^ (pc >> 15)) * 0x9E3779B1u >> 8) & (kMapSize - 1);
    __afl_area_ptr[here ^ previous]++;
    previous = here >> 1;
}
