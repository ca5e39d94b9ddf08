// Makes the generated part of the default database as SQL text for the sqlite3 client:
//   dbgen pictures              the danger class pictures (48 x 48 bitmaps) of WARNCLASS
//   dbgen movements YYYY-MM-DD  a year of movements up to that day for the items read from standard
//                               input ("code is_equipment yearly_quantity opening_stock" lines), and
//                               each item's current stock after them
// and catalogues of any size for measurements:
//   dbgen catalogue EMPTY OUT ITEMS YYYY-MM-DD
//                               copies the empty catalogue EMPTY to OUT and fills it with ITEMS items
//                               and 100 movements per item over the year up to that day
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- pictures

struct Rgb {
    uint8_t r, g, b;
};

// Side of every picture in pixels; all shape coordinates below run from 0 to 48, with the centre
// at 24, 24.
constexpr int kSize = 48;
constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{220, 0, 0}, kGreen{0, 140, 60}, kGrey{150, 150, 150};

class Canvas {
public:
    // A fresh canvas is all white, so each picture needs to paint only its coloured parts.
    Canvas() : pixels_(kSize * kSize, kWhite) {}

    // Paints every pixel whose centre (x + 0.5, y + 0.5) satisfies the predicate. Later calls
    // overwrite earlier ones, so white details such as eyes must be drawn after the black shape
    // beneath them.
    template <class Inside>
    void Fill(Rgb colour, Inside inside) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (inside(x + 0.5, y + 0.5)) pixels_[static_cast<size_t>(y * kSize + x)] = colour;
    }
    void Circle(double cx, double cy, double r, Rgb c) {
        // A disc made of the pixel centres at distance r or less from (cx, cy).
        Fill(c, [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; });
    }
    void Ring(double cx, double cy, double r1, double r2, Rgb c) {
        // An annulus between radii r1 and r2, with both edges included.
        Fill(c, [=](double x, double y) {
            const double d = std::hypot(x - cx, y - cy);
            return d >= r1 && d <= r2;
        });
    }
    void Rect(double x1, double y1, double x2, double y2, Rgb c) {
        Fill(c, [=](double x, double y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; });
    }
    void Line(double x1, double y1, double x2, double y2, double width, Rgb c) {
        // Projects the pixel centre onto the segment and clamps the parameter t to its ends. It
        // then keeps points within half the width of that closest point, which gives a stroke with
        // rounded ends.
        Fill(c, [=](double x, double y) {
            const double dx = x2 - x1, dy = y2 - y1;
            const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= width / 2;
        });
    }
    void Polygon(const std::vector<std::pair<double, double>>& p, Rgb c) {
        // The vertex list is captured by reference and is used only while Fill runs inside this
        // call.
        Fill(c, [&](double x, double y) {
            bool in = false;
            // Even-odd ray test. j trails i and starts at the last vertex, so the closing edge is
            // tested too. Each edge that straddles y and crosses to the right of x flips the
            // result.
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
                if ((p[i].second > y) != (p[j].second > y) &&
                    x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
                    in = !in;
            return in;
        });
    }
    // The red-bordered diamond of the hazard pictograms.
    void Diamond() {
        // The first fill covers the whole diamond of taxicab radius 23.5 around the centre. The
        // second whitens everything within 19.5, leaving a red rim 4 units wide.
        Fill(kRed, [](double x, double y) { return std::fabs(x - 24) + std::fabs(y - 24) <= 23.5; });
        Fill(kWhite, [](double x, double y) { return std::fabs(x - 24) + std::fabs(y - 24) <= 19.5; });
    }

    // A 24-bit bottom-up Windows bitmap.
    std::string Bmp() const {
        std::string out;
        auto put = [&](uint32_t v, int bytes) {
            for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        // 48 rows of 144 bytes each. 144 is a multiple of four, so the rows need no padding bytes.
        const uint32_t image = kSize * kSize * 3;
        // The 14-byte file header holds the signature, the total size, a reserved word and the
        // pixel offset (54 = 14 + 40).
        out += "BM";
        put(54 + image, 4);
        put(0, 4);
        put(54, 4);
        // The 40-byte info header holds its own size, the width, and a positive height, which
        // means bottom-up rows. It then gives one plane, 24 bits per pixel, no compression, the
        // image size, the resolution in pixels per metre on both axes, and no palette.
        put(40, 4);
        put(kSize, 4);
        put(kSize, 4);
        put(1, 2);
        put(24, 2);
        put(0, 4);
        put(image, 4);
        put(2835, 4);
        put(2835, 4);
        put(0, 4);
        put(0, 4);
        // Rows go from the bottom (y = 47) to the top, with each pixel written as blue, green,
        // red.
        for (int y = kSize - 1; y >= 0; --y)
            for (int x = 0; x < kSize; ++x) {
                const Rgb& p = pixels_[static_cast<size_t>(y * kSize + x)];
                out += static_cast<char>(p.b);
                out += static_cast<char>(p.g);
                out += static_cast<char>(p.r);
            }
        return out;
    }

private:
    std::vector<Rgb> pixels_;
};

void Flame(Canvas& c, double dx, double dy, double scale) {
    std::vector<std::pair<double, double>> p = {{0, -11}, {4, -4}, {6, 2},  {5, 7},   {2, 10},  {-2, 10},
                                                {-5, 7}, {-6, 2}, {-4, -3}, {-2, 0}, {-1, -5}};
    // Offsets are relative to the centre and are scaled before the shift. With scale 0.8 and dy
    // -5, the tip at (0, -11) lands at (24, 10.2).
    for (auto& pt : p) pt = {24 + dx + pt.first * scale, 24 + dy + pt.second * scale};
    c.Polygon(p, kBlack);
}

void Corrosion(Canvas& c) {
    c.Line(17, 15, 21, 23, 3, kBlack);
    c.Line(27, 15, 31, 23, 3, kBlack);
    c.Circle(22, 26, 1.5, kBlack);
    c.Circle(32, 26, 1.5, kBlack);
    c.Rect(14, 30, 22, 33, kBlack);
    c.Rect(26, 30, 34, 33, kBlack);
    c.Polygon({{26, 30}, {28, 27}, {30, 30}}, kBlack);
}

void HealthHazard(Canvas& c) {
    c.Circle(24, 15, 3.5, kBlack);
    c.Polygon({{17, 20}, {31, 20}, {30, 35}, {18, 35}}, kBlack);
    c.Polygon({{24, 22}, {25.5, 26}, {29.5, 27.5}, {25.5, 29}, {24, 33}, {22.5, 29}, {18.5, 27.5}, {22.5, 26}},
              kWhite);
}

Canvas Picture(int cls) {
    Canvas c;
    // Classes 1 to 14 get the red diamond. Class 15 and every other number get a square frame
    // drawn inside the switch instead.
    if (cls <= 14) c.Diamond();
    switch (cls) {
        case 1:  // exploding bomb
            c.Circle(22, 28, 6, kBlack);
            c.Line(27, 22, 32, 14, 2, kBlack);
            c.Line(29, 25, 36, 22, 2, kBlack);
            c.Line(25, 21, 25, 13, 2, kBlack);
            c.Line(30, 28, 36, 30, 2, kBlack);
            break;
        case 2:
        case 3:
        case 4:  // flame
            Flame(c, 0, -1, 1.0);
            c.Rect(16, 34, 32, 36, kBlack);
            break;
        case 5:  // flame over circle
            Flame(c, 0, -5, 0.8);
            c.Ring(24, 31, 3, 5.5, kBlack);
            c.Rect(17, 36, 31, 37, kBlack);
            break;
        case 6:  // gas cylinder
            c.Line(16, 31, 30, 22, 8, kBlack);
            c.Line(30, 22, 33, 20, 3, kBlack);
            c.Rect(31, 17, 35, 19, kBlack);
            break;
        case 7:
        case 9:
        case 10:  // corrosion
            Corrosion(c);
            break;
        case 8:  // skull and crossbones
            c.Line(16, 27, 32, 35, 2.5, kBlack);
            c.Line(16, 35, 32, 27, 2.5, kBlack);
            c.Circle(24, 20, 6.5, kBlack);
            c.Rect(21, 24, 27, 28, kBlack);
            c.Circle(21.5, 19.5, 1.8, kWhite);
            c.Circle(26.5, 19.5, 1.8, kWhite);
            break;
        case 11:  // exclamation mark
            c.Polygon({{21.5, 12}, {26.5, 12}, {25.5, 28}, {22.5, 28}}, kBlack);
            c.Circle(24, 33, 2.5, kBlack);
            break;
        case 12:
        case 13:  // health hazard
            HealthHazard(c);
            break;
        case 14:  // environment: a dead tree and a fish
            c.Line(17, 33, 17, 15, 2, kBlack);
            c.Line(17, 20, 12, 16, 1.5, kBlack);
            c.Line(17, 24, 22, 19, 1.5, kBlack);
            // An ellipse with half-axes 6 and 3, centred on (28, 31), forms the fish's body; the
            // triangle after it is the tail.
            c.Fill(kBlack, [](double x, double y) { return std::pow((x - 28) / 6, 2) + std::pow((y - 31) / 3, 2) <= 1; });
            c.Polygon({{33, 31}, {37, 27}, {37, 35}}, kBlack);
            c.Circle(25.5, 30, 0.8, kWhite);
            break;
        case 15:  // not classified: a green frame with a tick
            c.Rect(3, 3, 44, 44, kGreen);
            c.Rect(7, 7, 40, 40, kWhite);
            c.Line(14, 24, 21, 32, 4, kGreen);
            c.Line(21, 32, 34, 15, 4, kGreen);
            break;
        // Pictures reaches this branch only for class 16.
        default:  // no item: a grey frame with a question mark
            c.Rect(3, 3, 44, 44, kGrey);
            c.Rect(7, 7, 40, 40, kWhite);
            c.Fill(kBlack, [](double x, double y) {
                const double d = std::hypot(x - 24, y - 18);
                // Keeps the upper half of the ring and its right side, so the hook of the question
                // mark opens to the lower left.
                return d >= 3.5 && d <= 7 && (y <= 18 || x >= 24);
            });
            c.Rect(22, 23, 26, 28, kBlack);
            c.Circle(24, 33, 2.3, kBlack);
            break;
    }
    return c;
}

// Writes two uppercase digits per byte, high nibble first, as the SQL X'...' blob literal takes
// them; a byte 0x0A becomes "0A".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

int Pictures() {
    std::cout << "BEGIN;\n";
    // One UPDATE per class from 1 to 16, all inside a single transaction. The WARNCLASS rows must
    // already exist, since UPDATE adds none.
    for (int cls = 1; cls <= 16; ++cls)
        std::cout << "UPDATE WARNCLASS SET W_ico = X'" << Hex(Picture(cls).Bmp()) << "' WHERE R_class = " << cls
                  << ";\n";
    std::cout << "COMMIT;\n";
    return 0;
}

// ---- movements

using namespace std::chrono;

struct Item {
    int code = 0;
    bool equipment = false;
    // Quantities are in units of the item. stock starts as the opening stock and is replaced by
    // the closing stock once Movements has run.
    double yearly = 0, stock = 0;
};

struct Movement {
    sys_days day;
    int minute;  // of the day; -1 for a movement entered with a date only
    int code;
    // True for a purchase, false for an outgoing movement.
    bool input;
    int64_t quant;  // ten-thousandths
    std::string comment;
};

std::string Quant(int64_t q) {
    char buf[40];
    // Splits the fixed-point q into a whole part and four decimals, then strips trailing zeros and
    // a bare point. For example, 125000 gives "12.5000" and then "12.5", and 30000 gives "3".
    std::snprintf(buf, sizeof buf, "%lld.%04lld", static_cast<long long>(q / 10000), static_cast<long long>(q % 10000));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

int Movements(const std::string& endText) {
    int y = 0;
    unsigned m = 0, d = 0;
    // Returns 2, the same exit code as the usage error, when the date does not parse as three
    // numbers.
    if (std::sscanf(endText.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return 2;
    const sys_days end{year{y} / month{m} / day{d}};
    std::vector<Item> items;
    // Reads fields until one fails to parse, with equipment given as 0 or 1. The same Item is
    // refilled on each pass and then pushed into the vector.
    for (Item it; std::cin >> it.code >> it.equipment >> it.yearly >> it.stock;) items.push_back(it);

    static const char* outgoing[] = {"Практикум по аналитической химии", "Анализ проб воды", "Приготовление растворов",
                                     "Лабораторная работа №3", "Титрование, 2 курс", "Контроль качества сырья",
                                     "Списание: бой", "Выдано по заявке кафедры"};
    static const char* incoming[] = {"Поставка по договору №12", "Закупка у поставщика", "Возврат с практикума",
                                     "Поставка по договору №27"};
    // The seed is fixed, so the same input and end day always give the same SQL.
    std::mt19937 rng(2026);
    // Returns an integer in [lo, hi], both ends included, taken from the generator's output modulo
    // the width of the range.
    auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    std::vector<Movement> all;
    for (Item& it : items) {
        // Items with no yearly use get no movements, but they still get their stock UPDATE at the
        // end.
        if (it.yearly <= 0) continue;
        // Equipment moves as many times as its yearly count, capped at 6 and at least once. Other
        // items move 10 to 22 times depending on the code; for example, code 27 moves 10 + 1 = 11
        // times.
        const int count = it.equipment ? std::max(1, std::min(static_cast<int>(it.yearly), 6)) : 10 + it.code % 13;
        std::vector<Movement> own;
        for (int k = 0; k < count; ++k) {
            int64_t q;
            if (it.equipment) {
                // Whole units near the yearly share, varied by one either way but never below one.
                // Yearly 4 over 4 movements gives 1 or 2 units.
                q = 10000LL * std::max(1, static_cast<int>(it.yearly / count) + uniform(-1, 1));
            } else {
                // Example: yearly 110 over 11 movements with a factor of 123 gives 12.3. Doubled
                // and rounded this is 25 halves, stored as 125000, that is 12.5. The amount is
                // never below 0.5.
                const double grams = it.yearly / count * uniform(50, 150) / 100.0;
                q = std::max<int64_t>(5000, std::llround(grams * 2) * 5000);  // whole and half grams
            }
            // One movement in five has no time of day. The others fall between 09:00 and 17:59.
            const int minute = uniform(0, 4) == 0 ? -1 : uniform(9 * 60, 18 * 60 - 1);
            // Each outgoing day lies 0 to 364 days before the end day, so all movements fall in
            // the year that ends on it.
            own.push_back({end - days{uniform(0, 364)}, minute, it.code, false, q,
                           outgoing[uniform(0, std::size(outgoing) - 1)]});
        }
        // Orders this item's movements by time, so the stock check below sees them in the order
        // they happen.
        std::sort(own.begin(), own.end(), [](const Movement& a, const Movement& b) {
            return a.day != b.day ? a.day < b.day : a.minute < b.minute;
        });
        // Purchases come before the stock would run out.
        int64_t stock = std::llround(it.stock * 10000);
        // stock is in ten-thousandths. Before an outgoing movement larger than what is left, a
        // purchase is recorded at 09:00 the same day. It is at least that movement's size and at
        // least half the yearly use.
        for (const Movement& out : own) {
            if (stock < out.quant) {
                const int64_t buy = std::max(out.quant, static_cast<int64_t>(std::llround(it.yearly * 10000 / 2)));
                all.push_back({out.day, 9 * 60, it.code, true, buy, incoming[uniform(0, std::size(incoming) - 1)]});
                stock += buy;
            }
            stock -= out.quant;
            all.push_back(out);
        }
        // The closing stock is written back into the item for the UPDATE statements below.
        it.stock = static_cast<double>(stock) / 10000;
    }
    // The stable sort keeps the order of appending for equal day and minute. So a 09:00 purchase
    // stays before an outgoing movement of the same item at 09:00. Date-only movements (minute -1)
    // come first in their day.
    std::stable_sort(all.begin(), all.end(), [](const Movement& a, const Movement& b) {
        return a.day != b.day ? a.day < b.day : a.minute < b.minute;
    });

    std::cout << "BEGIN;\n";
    // BS_code numbers run from 1 in the sorted order.
    int number = 0;
    for (const Movement& mv : all) {
        const year_month_day ymd{mv.day};
        char date[32];
        if (mv.minute < 0)  // entered through the web: the short date the program writes into statements
            std::snprintf(date, sizeof date, "%02u.%02u.%04d", unsigned(ymd.day()), unsigned(ymd.month()), int(ymd.year()));
        else
            std::snprintf(date, sizeof date, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                          unsigned(ymd.day()), mv.minute / 60, mv.minute % 60, uniform(0, 59));
        // The seconds of timed movements are drawn during output, after all movements are made, so
        // they too follow from the fixed seed. BS_isinput is written as the text 'True' or
        // 'False'.
        std::cout << "INSERT INTO BALANSE (BS_code, R_code, BS_isinput, BS_ioquant, BS_date, BS_comment) VALUES ("
                  << ++number << ", " << mv.code << ", '" << (mv.input ? "True" : "False") << "', '" << Quant(mv.quant)
                  << "', '" << date << "', '" << mv.comment << "');\n";
    }
    // Covers every item read, including those skipped above, whose stock stays as given.
    for (const Item& it : items)
        std::cout << "UPDATE REACTIV SET R_current_quant = " << Quant(std::llround(it.stock * 10000))
                  << " WHERE R_code = " << it.code << ";\n";
    std::cout << "COMMIT;\n";
    return 0;
}

// ---- catalogues of any size

bool Run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    // On failure, prints the error text from exec, or the connection's message when exec gave
    // none. sqlite3_free accepts a null pointer.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::cerr << "dbgen: " << (error ? error : sqlite3_errmsg(db)) << "\n";
    sqlite3_free(error);
    return false;
}

// Fills the copy in the engine itself (INSERT ... SELECT over a counter), with the indexes and triggers
// set aside meanwhile and made again after, so 10 million movements take a minute, not an hour.
int Catalogue(const std::string& empty, const std::string& out, long long items, const std::string& end) {
    // All work happens on OUT.new, which is renamed over OUT only when every step has succeeded. A
    // failed run therefore leaves OUT as it was.
    const std::string work = out + ".new";
    std::error_code ec;
    // Removes any leftover work file, because copy_file with default options fails when the target
    // already exists.
    std::filesystem::remove(work, ec);
    if (!std::filesystem::copy_file(empty, work, ec)) {
        std::cerr << "dbgen: " << ec.message() << ": " << empty << "\n";
        return 1;
    }
    sqlite3* db = nullptr;
    // The file is opened read-write without SQLITE_OPEN_CREATE, so it must already exist.
    if (sqlite3_open_v2(work.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::cerr << "dbgen: cannot open " << work << "\n";
        sqlite3_close(db);
        return 1;
    }
    std::vector<std::string> kept;
    sqlite3_stmt* list = nullptr;
    // Saves the CREATE text of each index and trigger. Rows with null sql are left out: these are
    // the indexes SQLite makes for keys and unique constraints, which can be neither dropped nor
    // made again.
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type IN ('index','trigger') AND sql IS NOT NULL", -1,
                       &list, nullptr);
    while (sqlite3_step(list) == SQLITE_ROW) kept.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    // count bounds the REACTIV counter, and moves bounds the BALANSE counter. Each movement's
    // R_code, 1 + (i*2654435761) % count, falls in 1 to count. Its time is (i-1)*31536000/moves
    // seconds into the 365 days before the end day. With 1000 movements, number 501 lands 15768000
    // seconds in, which is half a year.
    const std::string count = std::to_string(items), moves = std::to_string(items * 100);
    // Every later step is chained with &&, so it runs only while all earlier ones have succeeded,
    // and the chain stops at the first failure.
    bool ok = Run(db, "PRAGMA synchronous=OFF") && Run(db, "BEGIN");
    // The drops happen inside the transaction opened above.
    for (const char* type : {"index", "trigger"}) {
        sqlite3_stmt* names = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT name FROM sqlite_master WHERE sql IS NOT NULL AND type='") + type + "'").c_str(),
                           -1, &names, nullptr);
        std::vector<std::string> drop;
        while (sqlite3_step(names) == SQLITE_ROW) drop.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
        sqlite3_finalize(names);
        // Each name is quoted as an identifier, so names that need quoting still drop.
        for (const std::string& name : drop) ok = ok && Run(db, std::string("DROP ") + type + " \"" + name + "\"");
    }
    // Storage places and danger classes, where the empty catalogue has none: row n is number n.
    ok = ok &&
         Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10) INSERT INTO STORAGE "
                 "(S_code,S_name,S_place,S_comment) SELECT i,'Шкаф '||i,'Комната '||(100+i),'Место '||i FROM n "
                 "WHERE NOT EXISTS (SELECT 1 FROM STORAGE)") &&
         Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<16) INSERT INTO WARNCLASS "
                 "(R_class,W_text) SELECT i,'Класс опасности '||i FROM n WHERE NOT EXISTS (SELECT 1 FROM WARNCLASS)") &&
         Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + count +
                     ") INSERT INTO REACTIV (R_code,R_name,R_formul,R_comment,R_year_quant,R_current_quant,is_equipment,"
                     "R_class,S_code) SELECT i, CASE i%8 WHEN 0 THEN 'Натрия хлорид' WHEN 1 THEN 'Кислота серная' "
                     "WHEN 2 THEN 'Калия перманганат' WHEN 3 THEN 'Спирт этиловый' WHEN 4 THEN 'Хлороформ' "
                     "WHEN 5 THEN 'Меди сульфат' WHEN 6 THEN 'Колба коническая' ELSE 'Ацетон' END||' '||i, 'X'||i, "
                     "'Партия '||i, 1000+i%500, 500+(i*37)%700+0.5, i%8=6, 1+i%15, i%11 FROM n") &&
         Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + moves +
                     ") INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) "
                     "SELECT i, 1+(i*2654435761)%" + count + ", i%5=0, ((i*7919)%1000)/10.0+0.5, "
                     "datetime('" + end + "','-365 days','+'||((i-1)*31536000/" + moves + ")||' seconds'), "
                     "CASE i%4 WHEN 0 THEN 'Практикум по аналитической химии' WHEN 1 THEN 'Анализ проб воды' "
                     "WHEN 2 THEN 'Поставка по договору №12' ELSE 'Приготовление растворов' END FROM n") &&
         Run(db, "COMMIT");
    // Indexes and triggers are made again after COMMIT, and only while every earlier step has
    // succeeded.
    for (const std::string& sql : kept) ok = ok && Run(db, sql);
    // The connection is closed before the work file is removed or renamed.
    sqlite3_close(db);
    if (!ok) {
        std::filesystem::remove(work, ec);
        return 1;
    }
    std::filesystem::rename(work, out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the mode is empty, so none of the checks below match and the usage text is
    // printed.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "pictures") return Pictures();
    if (mode == "movements" && argc > 2) return Movements(argv[2]);
    // ITEMS is read with atoll, so text that is not a number gives 0.
    if (mode == "catalogue" && argc > 5) return Catalogue(argv[2], argv[3], std::atoll(argv[4]), argv[5]);
    std::cerr << "usage: dbgen pictures | dbgen movements YYYY-MM-DD < items | "
                 "dbgen catalogue EMPTY OUT ITEMS YYYY-MM-DD\n";
    // Exit code 2 marks bad usage, the same code Movements returns for a bad date.
    return 2;
}
