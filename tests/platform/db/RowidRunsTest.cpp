/*
 * Tests a sorted list of rowids kept as runs of consecutive values. ExpectSame checks it against a
 * plain sorted vector. It compares the size, the rowid at each position and the position Find
 * gives each rowid, and it requires Find to fail for every absent rowid within two of the ends.
 * One test walks named edits that split, shrink, extend and join runs; the other applies random
 * inserts and erases, then empties the list.
 */
#include "platform/db/RowidRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The list must answer as a plain sorted vector of the same rowids does, at every position.
void ExpectSame(const db::RowidRuns& runs, const std::vector<int64_t>& model, const char* step) {
    ASSERT_EQ(runs.Size(), model.size()) << step;
    for (size_t p = 0; p < model.size(); ++p) {
        ASSERT_EQ(runs.At(p), model[p]) << step << " position " << p;
        ASSERT_EQ(runs.Find(model[p]), p) << step << " rowid " << model[p];
    }
    // On an empty list rowids 0 to 3 are probed, so Find must fail there too.
    const int64_t low = model.empty() ? 0 : model.front() - 2, high = model.empty() ? 3 : model.back() + 2;
    for (int64_t r = low; r <= high; ++r) {
        if (!std::binary_search(model.begin(), model.end(), r)) {
            ASSERT_FALSE(runs.Find(r)) << step << " rowid " << r;
        }
    }
}

TEST(RowidRuns, EditsAtTheEndsInsideAndBetweenRunsAnswerAsTheSortedList) {
    db::RowidRuns runs;
    std::vector<int64_t> model;
    runs.Assign(10, 6);  // 10..15
    for (int64_t r = 10; r < 16; ++r) model.push_back(r);
    ExpectSame(runs, model, "one run");
    EXPECT_EQ(runs.Runs(), 1u);

    struct Step {
        const char* what;
        bool insert;
        int64_t rowid;
        size_t position;  // taken or given up
        size_t runs;      // afterwards
    };
    // The steps run in order on one list. After the four erases only 14–15 remain, and the appends
    // add 20–21. Inserting 18 between 14–17 and 19–21 merges them, leaving the runs 3 and 14–21.
    const Step steps[] = {
        {"erase inside a run splits it", false, 12, 2, 2},
        {"erase the first of a run", false, 13, 2, 2},
        {"erase the last of a run", false, 11, 1, 2},
        {"erase the only row of a run", false, 10, 0, 1},
        {"append after a gap", true, 20, 2, 2},
        {"append next to the last", true, 21, 3, 2},
        {"insert before every run", true, 3, 0, 3},
        {"insert extending a run", true, 16, 3, 3},
        {"insert starting the next run one earlier", true, 19, 4, 3},
        {"insert extending a run up to a gap of one", true, 17, 4, 3},
        {"insert closing the gap joins two runs", true, 18, 5, 2},
        {"erase a rowid that is not there", false, 100, 0, 2},
    };
    for (const Step& s : steps) {
        if (s.insert) {
            EXPECT_EQ(runs.Insert(s.rowid), s.position) << s.what;
            model.insert(std::lower_bound(model.begin(), model.end(), s.rowid), s.rowid);
        } else if (std::binary_search(model.begin(), model.end(), s.rowid)) {
            EXPECT_EQ(runs.Erase(s.rowid), s.position) << s.what;
            model.erase(std::lower_bound(model.begin(), model.end(), s.rowid));
        } else {
            // Erasing an absent rowid returns a value that tests false and leaves the list
            // unchanged.
            EXPECT_FALSE(runs.Erase(s.rowid)) << s.what;
        }
        ExpectSame(runs, model, s.what);
        EXPECT_EQ(runs.Runs(), s.runs) << s.what;
    }
}

TEST(RowidRuns, RandomEditsAnswerAsTheSortedList) {
    // A fixed seed makes the random edits the same on every run.
    std::mt19937 random(21);
    db::RowidRuns runs;
    std::vector<int64_t> model;
    // Leaving out every multiple of 7 starts the list as many runs of six, such as 1–6 and 8–13.
    for (int64_t r = 1; r <= 300; ++r)
        if (r % 7 != 0) {
            runs.Append(r);
            model.push_back(r);
        }
    ExpectSame(runs, model, "appended");
    for (int k = 0; k < 2000; ++k) {
        // The range reaches past both ends of rowids 1 to 300, so inserts before the first run,
        // including negative rowids, and after the last run are exercised.
        const int64_t rowid = std::uniform_int_distribution<int64_t>(-5, 330)(random);
        const auto at = std::lower_bound(model.begin(), model.end(), rowid);
        if (at != model.end() && *at == rowid) {
            // A present rowid is erased and an absent one inserted; either way the position
            // returned must equal the lower_bound index in the vector.
            ASSERT_EQ(runs.Erase(rowid), static_cast<size_t>(at - model.begin())) << k;
            model.erase(at);
        } else {
            ASSERT_EQ(runs.Insert(rowid), static_cast<size_t>(at - model.begin())) << k;
            model.insert(at, rowid);
        }
        if (k % 100 == 0) ExpectSame(runs, model, "random edits");
    }
    ExpectSame(runs, model, "random edits");
    while (!model.empty()) {
        ASSERT_TRUE(runs.Erase(model.back()));
        model.pop_back();
    }
    ExpectSame(runs, model, "emptied");
    // Once every rowid is erased, no runs remain.
    EXPECT_EQ(runs.Runs(), 0u);
}

}  // namespace
