#pragma once
// The content of a side's rows as one 64-bit figure, so that the sweep compares its sides by what they
// yield rather than by how many rows. Values go in in one normal form whatever side read them:
// integers as they are, numbers as the stored double, texts as UTF-8, dates as their ISO text.
// Rows are folded in order, except that rows of one sort key (the movements of one day) are combined
// in any order: their order among themselves is the plan's, and the sides' plans may differ there.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Codepage.h"
#include "platform/text/Regional.h"

namespace bench {

class RowDigest {
public:
    void Int(int64_t v) { row_ = Mix(row_ ^ static_cast<uint64_t>(v)); }
    void Real(double v) { Int(std::bit_cast<int64_t>(v + 0.0)); }  // +0.0 makes -0.0 the same as 0.0
    void Text(std::string_view utf8) { row_ = Mix(row_ ^ std::hash<std::string_view>{}(utf8)); }

    // Ends a row that keeps its place.
    void EndRow() {
        Fold();
        sum_ = Mix(row_);
        count_ = 1;
        Fold();
        row_ = kSeed;
        ++rows_;
    }
    // Ends a row of a group whose rows may come in any order, next to each other.
    void EndRow(std::string_view key) {
        const uint64_t k = std::hash<std::string_view>{}(key);
        if (count_ == 0 || k != key_) {
            Fold();
            key_ = k;
        }
        sum_ += Mix(row_);
        ++count_;
        row_ = kSeed;
        ++rows_;
    }

    uint64_t Value() {
        Fold();
        return value_;
    }
    int64_t Rows() const { return rows_; }

private:
    static constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ull;
    // The finaliser of splitmix64: every input bit reaches every output bit.
    static uint64_t Mix(uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }
    void Fold() {
        if (count_ == 0) return;
        value_ = Mix(value_ ^ Mix(key_ ^ Mix(sum_ + count_)));
        count_ = 0;
        sum_ = 0;
        key_ = 0;
    }

    uint64_t row_ = kSeed, value_ = kSeed, sum_ = 0, key_ = 0;
    int64_t count_ = 0, rows_ = 0;
};

// A digest with the rows it covers, as the sides are compared.
struct Content {
    uint64_t digest = 0;
    int64_t rows = -1;
    bool operator==(const Content&) const = default;
};

inline Content ContentOf(RowDigest& d) { return {d.Value(), d.Rows()}; }

using Cells = std::vector<std::string>;

// The cells of a page's table in the program's text (Windows-1251, markup undone), without its caption
// row and without rows that have no cells.
inline std::vector<Cells> PageRows(const std::string& page) {
    std::vector<Cells> rows;
    const size_t table = page.find("<table");
    if (table == std::string::npos) return rows;
    const size_t end = page.find("</table>", table);
    bool caption = true;
    for (size_t at = page.find("<tr>", table); at < end; at = page.find("<tr>", at)) {
        at += 4;
        const size_t close = std::min(page.find("</tr>", at), end);
        Cells cells;
        for (size_t td = page.find("<td>", at); td < close; td = page.find("<td>", td)) {
            td += 4;
            const size_t tdEnd = page.find("</td>", td);
            std::string cell;
            for (size_t k = td; k < tdEnd; ++k) {
                if (page[k] != '&') {
                    cell += page[k];
                    continue;
                }
                for (auto [entity, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}})
                    if (page.compare(k, std::strlen(entity), entity) == 0) {
                        cell += c;
                        k += std::strlen(entity) - 1;
                        break;
                    }
            }
            cells.push_back(std::move(cell));
            td = tdEnd;
        }
        if (caption)
            caption = false;
        else if (!cells.empty())
            rows.push_back(std::move(cells));
        at = close;
    }
    return rows;
}

// The plain side's output: fields ended by a unit separator, rows by a record separator, so that no
// text of a catalogue can shift a field.
constexpr char kFieldEnd = '\x1f', kRowEnd = '\x1e';

inline std::vector<Cells> OutRows(const std::string& out) {
    std::vector<Cells> rows(1);
    std::string field;
    for (char c : out) {
        if (c == kFieldEnd) {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (c == kRowEnd) {
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    rows.pop_back();
    return rows;
}

// The normal forms of the program's texts.
inline void TextCell(RowDigest& d, const std::string& cp1251) { d.Text(text::ToUtf8(cp1251)); }
inline void QuantCell(RowDigest& d, const std::string& shown) { d.Real(text::QuantToDouble(text::StrToQuant(shown))); }
inline int64_t IntOf(const std::string& shown) { return shown.empty() ? 0 : text::StrToInt64(shown); }

inline std::string IsoOf(text::TDateTime t) {
    const text::DateParts p = text::DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return buf;
}
// The ISO day ("YYYY-MM-DD") of a date as the program shows it.
inline std::string IsoDay(const std::string& shown) { return IsoOf(text::StrToDate(shown)).substr(0, 10); }

}  // namespace bench
