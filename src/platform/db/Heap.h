#pragma once
// How the C library's heap serves the database work: what it keeps of the memory that is freed and
// when it gives it back to the system.
//
// Threading: both may live on any number of threads at once.

namespace db {

// While one lives, the heap keeps up to 16 MiB of freed memory at its top instead of giving it back.
// The engine's temporary tables in a write's triggers take and give back some 100 KiB at every
// statement of a trigger, so a write over many rows would otherwise give the top back and fault it
// in again at every row. Held while a statement that writes runs.
class KeepHeapTop {
public:
    KeepHeapTop();
    ~KeepHeapTop();
    KeepHeapTop(const KeepHeapTop&) = delete;
    KeepHeapTop& operator=(const KeepHeapTop&) = delete;
};

// Notes the resident memory; at its end, when the process has grown by more than 16 MiB meanwhile,
// the heap gives every free page back to the system. The heap keeps what a large page freed for
// reuse, scattered over its arenas where no threshold reaches it.
class TrimAfterGrowth {
public:
    TrimAfterGrowth();
    ~TrimAfterGrowth();
    TrimAfterGrowth(const TrimAfterGrowth&) = delete;
    TrimAfterGrowth& operator=(const TrimAfterGrowth&) = delete;

private:
    long residentPages_;
};

}  // namespace db
