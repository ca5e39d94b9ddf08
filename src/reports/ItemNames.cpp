/*
 * Builds each catalogue's item lookup from one ordered walk of REACTIV and gives every caller with
 * the same alias, rule and detail choice the same immutable copy. Of finds or makes the key's
 * Shared slot under the cache lock. Then, under that slot's own lock, it reuses the held copy
 * while the reader reports no change, or has Read build a new one. Find answers a code from the
 * packed arrays by one index or by one binary search.
 */
#include "reports/ItemNames.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <tuple>

#include "platform/Exception.h"
#include "platform/db/LatestReader.h"
#include "platform/db/Query.h"
#include "platform/text/Codepage.h"

namespace reports {

namespace {

// One catalogue's items as the pages of one kind share them, with the reader that tells when they are old.
struct Shared {
    // The slot's reader takes the alias of the caller that made the slot; later callers whose
    // alias differs only in case share it, because the map key is upper-cased.
    explicit Shared(std::string alias) : reader(std::move(alias)) {}
    std::mutex lock;
    db::LatestReader reader;                 // guarded by lock
    std::shared_ptr<const ItemNames> names;  // guarded by lock
};

struct Cache {
    std::mutex lock;
    std::map<std::tuple<std::string, SharedCode, bool>, std::shared_ptr<Shared>> shared;  // guarded by lock
};

// Made at its first use, after every static of the program's start, so that it ends, closing its
// connections, before the statics they need at their close.
Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

ItemNames ItemNames::Read(const std::string& alias, SharedCode rule, bool withDetails) {
    db::Query items;
    items.SetDatabaseName(alias);
    items.SetUniDirectional(true);
    // Another type never equals a movement's integer code: the INTEGER column keeps whole numbers as integers.
    items.SQL.Add(withDetails ? "SELECT R_code,R_name,R_comment,is_equipment FROM REACTIV" : "SELECT R_code,R_name FROM REACTIV");
    items.SQL.Add("WHERE typeof(R_code)='integer' ORDER BY rowid");
    items.Open();

    // The rows in record order, their texts one after the other.
    const size_t perRow = withDetails ? 2 : 1;
    std::vector<int64_t> codes;
    std::vector<size_t> ends;
    std::vector<bool> equipment;
    std::string texts;
    for (; !items.Eof(); items.Next()) {
        codes.push_back(items.Fields(0).AsLargeInt());
        texts += items.Fields(1).AsString();
        ends.push_back(texts.size());
        if (withDetails) {
            texts += items.Fields(2).AsString();
            ends.push_back(texts.size());
            equipment.push_back(items.Fields(3).AsBoolean());
        }
    }
    // Row r's field f is text number r * perRow + f: it ends at ends[that] and begins where the
    // text before it ended; with details, row 1's comment is text 3.
    const auto field = [&](size_t row, size_t f) {
        const size_t at = row * perRow + f;
        const size_t begin = at ? ends[at - 1] : 0;
        return std::string_view(texts).substr(begin, ends[at] - begin);
    };

    // The row that names each code, in ascending code order.
    std::vector<size_t> order(codes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The sort is stable, so rows with equal codes stay in record order: the first of a run is the
    // first such row in record order and the last is the last, which is what FirstRow and LastRow
    // pick.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return codes[a] < codes[b]; });
    std::vector<size_t> chosen;
    size_t textBytes = 0;
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && codes[order[j]] == codes[order[i]]) ++j;
        const size_t row = rule == SharedCode::FirstRow ? order[i] : order[j - 1];
        chosen.push_back(row);
        for (size_t f = 0; f < perRow; ++f) textBytes += field(row, f).size();
        i = j;
    }
    // ends_ holds 32-bit offsets, so the kept texts must fit in that range.
    if (textBytes > std::numeric_limits<uint32_t>::max())
        throw Exception("The names and comments of the items take more than 4 GiB");

    ItemNames names;
    names.details_ = withDetails;
    // Dense when the code span is under twice the number of codes, computed unsigned so that a
    // span from a very negative to a very positive code cannot overflow. Codes 10, 11, 13 give
    // span 3 < 6: four entries, with 12 empty. Codes 1 and 100 give 99, not under 4: two sparse
    // entries. No codes at all counts as dense, with zero entries.
    const bool dense =
        chosen.empty() || static_cast<uint64_t>(codes[chosen.back()]) - static_cast<uint64_t>(codes[chosen.front()]) <
                              2 * static_cast<uint64_t>(chosen.size());
    if (!chosen.empty()) names.first_ = codes[chosen.front()];
    names.entries_ = dense && !chosen.empty()
                         ? static_cast<size_t>(codes[chosen.back()] - codes[chosen.front()]) + 1
                         : chosen.size();
    if (!dense) names.codes_.reserve(chosen.size());
    names.ends_.reserve(names.entries_ * perRow);
    if (withDetails) names.equipment_.reserve(names.entries_);
    names.text_.reserve(textBytes);
    auto next = chosen.begin();
    for (size_t entry = 0; entry < names.entries_; ++entry) {
        // In dense form, an entry whose code has no row gets empty ends and kind false, and next
        // stays where it is; every sparse entry is present.
        const bool present = !dense || codes[*next] == names.first_ + static_cast<int64_t>(entry);
        for (size_t f = 0; f < perRow; ++f) {
            if (present) names.text_ += field(*next, f);
            names.ends_.push_back(static_cast<uint32_t>(names.text_.size()));
        }
        if (withDetails) names.equipment_.push_back(present && equipment[*next]);
        if (!dense) names.codes_.push_back(codes[*next]);
        if (present) ++next;
    }
    return names;
}

std::shared_ptr<const ItemNames> ItemNames::Of(const std::string& alias, SharedCode rule, bool withDetails) {
    std::shared_ptr<Shared> shared;
    {
        Cache& cache = TheCache();
        std::lock_guard lk(cache.lock);
        std::shared_ptr<Shared>& slot = cache.shared[{text::UpperCase(alias), rule, withDetails}];
        if (!slot) slot = std::make_shared<Shared>(alias);
        shared = slot;
    }
    // One reads while the others wait for what it reads.
    std::lock_guard lk(shared->lock);
    if (shared->names && shared->reader.Unchanged()) return shared->names;
    // The cache's old copy is dropped before the new one is built, so the cache never holds two;
    // pages still holding the old one keep it.
    shared->names.reset();
    std::shared_ptr<const ItemNames> names;
    shared->reader.Read([&] { names = std::make_shared<const ItemNames>(Read(alias, rule, withDetails)); });
    shared->names = names;
    return names;
}

ItemText ItemNames::Find(int64_t code) const {
    size_t entry = 0;
    if (codes_.empty()) {
        // Unsigned subtraction makes a code below first_ wrap to a huge entry, so the one bound
        // test rejects codes on both sides. With first_ 10 and four entries, 9 and 14 fail, and 12
        // gives its empty entry.
        entry = static_cast<size_t>(static_cast<uint64_t>(code) - static_cast<uint64_t>(first_));
        if (entry >= entries_) return {};
    } else {
        const auto at = std::lower_bound(codes_.begin(), codes_.end(), code);
        if (at == codes_.end() || *at != code) return {};
        entry = static_cast<size_t>(at - codes_.begin());
    }
    // Without details, entry e has one text; with them, its name is text 2e and its comment text
    // 2e+1.
    if (!details_) return {Text(entry), {}, false};
    return {Text(2 * entry), Text(2 * entry + 1), equipment_[entry]};
}

size_t ItemNames::Bytes() const {
    return codes_.capacity() * sizeof(int64_t) + ends_.capacity() * sizeof(uint32_t) + equipment_.capacity() / 8 +
           text_.capacity();
}

std::string_view ItemNames::Text(size_t field) const {
    const uint32_t begin = field ? ends_[field - 1] : 0;
    return std::string_view(text_).substr(begin, ends_[field] - begin);
}

}  // namespace reports
