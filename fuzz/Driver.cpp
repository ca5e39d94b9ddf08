// Runs a fuzz target's entry point. Arguments are files, or folders whose files are all run in name
// order (the test suite replays a seed corpus folder this way, and a finding is reproduced the same).
// Built for AFL++ (VELMOR_AFL) and started without arguments, it runs in persistent mode instead: one
// process takes input after input from afl-fuzz's shared memory.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

int Replay(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int k = 1; k < argc; ++k) {
        const fs::path arg = argv[k];
        if (fs::is_directory(arg)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A buffer of the input's exact size, so that a read past its end is caught by the sanitizer.
        const auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), copy.get());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    }
    std::printf("%zu inputs run\n", inputs.size());
    return 0;
}

}  // namespace

#ifdef VELMOR_AFL
// The AFL++ runtime's interface, as afl-cc declares it for persistent mode with shared-memory input.
extern "C" {
int __afl_sharedmem_fuzzing = 1;
extern unsigned int* __afl_fuzz_len;
extern unsigned char* __afl_fuzz_ptr;
int __afl_persistent_loop(unsigned int max_count);
void __afl_manual_init();
}

namespace {

// afl-fuzz chooses persistent mode and the deferred fork server by finding these markers in the binary.
[[gnu::used]] volatile const char* const persistentMarker = "##SIG_AFL_PERSISTENT##";
[[gnu::used]] volatile const char* const deferredMarker = "##SIG_AFL_DEFER_FORKSRV##";

int Fuzz(const char* program) {
    // One empty input first: what runs once per process (function statics, tables) then runs before the
    // fork server starts, not again in every fresh process, where its coverage would look like a finding.
    LLVMFuzzerTestOneInput(std::make_unique<uint8_t[]>(0).get(), 0);
    __afl_manual_init();
    if (!__afl_fuzz_ptr) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER... (without arguments only under afl-fuzz)\n", program);
        return 2;
    }
    // Inputs per process before afl-fuzz forks a fresh one.
    while (__afl_persistent_loop(10000)) {
        const size_t size = *__afl_fuzz_len;
        // The shared buffer is larger than the input: copied, a read past its end is caught.
        const auto copy = std::make_unique<uint8_t[]>(size);
        std::copy(__afl_fuzz_ptr, __afl_fuzz_ptr + size, copy.get());
        LLVMFuzzerTestOneInput(copy.get(), size);
    }
    return 0;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef VELMOR_AFL
    if (argc == 1) return Fuzz(argv[0]);
#endif
    return Replay(argc, argv);
}
