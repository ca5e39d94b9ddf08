#pragma once
// The names of a catalogue's items by code, for the pages that name each movement's item: read in one
// walk of REACTIV instead of a query per movement (without an index on R_code a scan each), and kept
// compact (the codes and the text offsets in flat arrays, the texts in one block) and shared by every
// page and window that reads the same catalogue until it changes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

// Which row names the code where several REACTIV rows share one, in record order.
enum class SharedCode { FirstRow, LastRow };

// An item as the consumption pages name it; the texts point into the ItemNames that gave them.
struct ItemText {
    std::string_view name;
    std::string_view comment;
    bool isEquipment = false;
};

class ItemNames {
public:
    // The items of the alias's catalogue as it stands now, shared: read once, and read again after a
    // change has been committed to the catalogue, by anybody, other than a stock movement stored by the
    // program (which leaves names, comments and kinds as they are). Pages that started before the
    // change may keep the older ones as long as they hold them.
    static std::shared_ptr<const ItemNames> Of(const std::string& alias, SharedCode rule, bool withDetails);

    // The item with this code; a code without an item gives empty texts and a reagent.
    ItemText Find(int64_t code) const;
    // Heap bytes held, for the benchmarks.
    size_t Bytes() const;

private:
    ItemNames() = default;
    // Reads every item of REACTIV through the alias's datasets on this thread, in record order. Only
    // rows whose code is an integer can match a movement; the comment and the kind are read when
    // asked for.
    static ItemNames Read(const std::string& alias, SharedCode rule, bool withDetails);
    std::string_view Text(size_t field) const;

    bool details_ = false;
    // Dense codes (codes_ empty): entry i is code first_ + i, an empty entry for a missing code, so a
    // lookup is one index. Sparse ones: entry i is codes_[i], ascending.
    int64_t first_ = 0;
    size_t entries_ = 0;
    std::vector<int64_t> codes_;
    // The end of each entry's name (and comment) in text_; a text begins where the one before ends.
    std::vector<uint32_t> ends_;
    std::vector<bool> equipment_;
    std::string text_;
};

}  // namespace reports
