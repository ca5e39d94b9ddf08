/*
 * Keeps ascending rowids as runs, each holding its first rowid and that rowid's position, so runs
 * ascend in both and a run's length is the distance to the next run's position, or to size_ for
 * the last. At and RunOf binary-search the runs by position or by rowid, Find checks the offset
 * against the run's length, and Insert and Erase change one run and shift the positions of every
 * later one. Rowids 1, 2, 3, 10, 11 are the runs (1, 0) and (10, 3) with size 5.
 */
#include "platform/db/RowidRuns.h"

#include <algorithm>

namespace db {

void RowidRuns::Clear() {
    runs_.clear();
    size_ = 0;
}

void RowidRuns::Assign(int64_t first, size_t count) {
    runs_.assign(count > 0 ? 1 : 0, Run{first, 0});
    size_ = count;
}

void RowidRuns::Append(int64_t rowid) {
    if (runs_.empty() || rowid != At(size_ - 1) + 1) runs_.push_back(Run{rowid, size_});
    ++size_;
}

int64_t RowidRuns::At(size_t position) const {
    // Finds the first run whose position is past the argument and takes the one before it; the
    // position must be below Size(). With the runs above, At(4) lands on (10, 3) and gives 10 + 1
    // = 11.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), position,
                                        [](size_t p, const Run& run) { return p < run.position; });
    const Run& run = *(after - 1);
    return run.rowid + static_cast<int64_t>(position - run.position);
}

size_t RowidRuns::RunOf(int64_t rowid) const {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), rowid, [](int64_t r, const Run& run) { return r < run.rowid; });
    return after == runs_.begin() ? runs_.size() : static_cast<size_t>(after - runs_.begin()) - 1;
}

std::optional<size_t> RowidRuns::Find(int64_t rowid) const {
    const size_t k = RunOf(rowid);
    if (k == runs_.size()) return std::nullopt;
    // An offset at or past the run's length lies in the gap after it: Find(5) falls in run (1, 0)
    // at offset 4, beyond its length 3.
    const auto offset = static_cast<uint64_t>(rowid - runs_[k].rowid);
    if (offset >= Length(k)) return std::nullopt;
    return runs_[k].position + offset;
}

void RowidRuns::Shift(size_t fromRun, bool up) {
    for (size_t k = fromRun; k < runs_.size(); ++k) up ? ++runs_[k].position : --runs_[k].position;
}

size_t RowidRuns::Insert(int64_t rowid) {
    if (runs_.empty() || rowid > At(size_ - 1)) {
        Append(rowid);
        return size_ - 1;
    }
    const size_t k = RunOf(rowid);
    const bool before = k == runs_.size();  // ahead of every run
    const size_t next = before ? 0 : k + 1;
    const size_t length = before ? 0 : Length(k);
    const size_t position = before ? 0 : runs_[k].position + length;
    ++size_;
    if (!before && runs_[k].rowid + static_cast<int64_t>(length) == rowid) {
        // Extends run k; joins the next run when it closes the gap between them.
        Shift(next, true);
        if (next < runs_.size() && runs_[next].rowid == rowid + 1) runs_.erase(runs_.begin() + static_cast<ptrdiff_t>(next));
    } else if (next < runs_.size() && runs_[next].rowid == rowid + 1) {
        runs_[next].rowid = rowid;  // the next run starts one earlier at the same position
        Shift(next + 1, true);
    } else {
        runs_.insert(runs_.begin() + static_cast<ptrdiff_t>(next), Run{rowid, position});
        Shift(next + 1, true);
    }
    return position;
}

std::optional<size_t> RowidRuns::Erase(int64_t rowid) {
    const std::optional<size_t> found = Find(rowid);
    if (!found) return std::nullopt;
    const size_t k = RunOf(rowid);
    const size_t length = Length(k);
    const size_t offset = *found - runs_[k].position;
    --size_;
    // A run of one disappears; removing a run's first rowid makes it start one later at the same
    // position; removing its last only moves later runs down.
    if (length == 1) {
        runs_.erase(runs_.begin() + static_cast<ptrdiff_t>(k));
        Shift(k, false);
    } else if (offset == 0) {
        ++runs_[k].rowid;
        Shift(k + 1, false);
    } else if (offset == length - 1) {
        Shift(k + 1, false);
    } else {
        // Splits the run: the rowid after the removed one takes its position.
        runs_.insert(runs_.begin() + static_cast<ptrdiff_t>(k) + 1, Run{rowid + 1, *found});
        Shift(k + 2, false);
    }
    return found;
}

}  // namespace db
