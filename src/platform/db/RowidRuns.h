#pragma once
// Internal to platform/db: the rowids of a table in ascending order, kept as runs of consecutive
// values. A table without gaps is one run and a deleted row makes two, so the list costs memory by
// its gaps, not by its rows; a position leads to its rowid and a rowid to its position by a binary
// search over the runs, and a change costs at most a pass over the runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace db {

class RowidRuns {
public:
    void Clear();
    // The rowids first to first + count - 1.
    void Assign(int64_t first, size_t count);
    // Rowids that arrive in ascending order, as a table's list is read.
    void Append(int64_t rowid);

    size_t Size() const { return size_; }
    size_t Runs() const { return runs_.size(); }
    // The rowid at a position (from 0, below Size()).
    int64_t At(size_t position) const;
    std::optional<size_t> Find(int64_t rowid) const;

    // A rowid that is not in the list takes its place in the order; returns that position.
    size_t Insert(int64_t rowid);
    // Removes a rowid; returns the position it had, none when it was not in the list.
    std::optional<size_t> Erase(int64_t rowid);

private:
    // Run k holds the rowids from `rowid` on, at the positions from `position` up to the next run's.
    struct Run {
        int64_t rowid;
        size_t position;
    };
    size_t Length(size_t run) const {
        return (run + 1 < runs_.size() ? runs_[run + 1].position : size_) - runs_[run].position;
    }
    // The last run that starts at or before the rowid; Runs() when none does.
    size_t RunOf(int64_t rowid) const;
    void Shift(size_t fromRun, bool up);

    std::vector<Run> runs_;
    size_t size_ = 0;
};

}  // namespace db
