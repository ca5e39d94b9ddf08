// Times the stock movement entry window's lookup after a key press in its code box, on the real
// window offscreen, with 10,000 items (or the number given) added to the sample catalogue. Each
// released key looks the code up once, or twice when the typed code starts over at the wrap length.
// Prints the figures; run it from the build folder:
//   bench/entry_bench [ITEMS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "access/AccessControl.h"
#include "catalogue/prihrash.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestHooks.h"
#include "settings/SettingsStore.h"

namespace {

int kItems = 10000;
constexpr int kRuns = 41;

struct Figures {
    double best = 0, median = 0, worst = 0;
};

// Milliseconds of each run of the work; setup runs untimed before each.
Figures Time(const std::function<void()>& setup, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int r = 0; r < kRuns; ++r) {
        setup();
        const uint64_t start = os::QueryPerformanceCounter();
        work();
        ms.push_back(static_cast<double>(os::QueryPerformanceCounter() - start) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, const Figures& f) {
    std::printf("%-58s best %6.2f ms  median %6.2f ms  worst %6.2f ms\n", what, f.best, f.median, f.worst);
}

void AddItems(const std::string& alias) {
    db::Database database(alias);
    database.StartTransaction();
    db::Query insert;
    insert.SetDatabaseName(alias);
    insert.SQL.Add("INSERT INTO REACTIV (R_code,R_name,R_formul,R_comment,R_year_quant,R_current_quant,is_equipment,");
    insert.SQL.Add("R_class,S_code) VALUES (:code,:name,'X',:comment,1000,500,:equipment,:class,:place)");
    for (int i = 1; i <= kItems; ++i) {
        insert.ParamByName("code").SetAsInteger(1000 + i);
        insert.ParamByName("name").SetAsString("Реактив " + std::to_string(i));
        insert.ParamByName("comment").SetAsString("Партия " + std::to_string(i));
        insert.ParamByName("equipment").SetAsBoolean(i % 8 == 0);
        insert.ParamByName("class").SetAsInteger(1 + i % 15);
        insert.ParamByName("place").SetAsInteger(i % 11);
        insert.ExecSQL();
    }
    database.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "[ITEMS]",
                             "Times the stock movement entry window's lookup after a key press, offscreen, with ITEMS\n"
                             "(10000) items added to a copy of the sample catalogue in a scratch folder under $TMPDIR.\n");
    const std::vector<std::string>& args = usage.Positional(0, 1);
    if (!args.empty()) kItems = static_cast<int>(usage.Integer(args[0], "ITEMS", 1, 10000000));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bench::ScratchFolder scratch("velmor-bench");
    const std::string& folder = scratch.Path();
    bench::KeepQtRuntimeIn(scratch);
    os::SetProgramFolder(folder);
    std::filesystem::copy_file(std::string(VELMOR_BINARY_DIR) + "/velmor.sqlite", folder + "/velmor.sqlite");
    os::WriteFileAtomic(folder + "/velmor.aliases", "VELMOR=velmor.sqlite\n");
    os::WriteFileAtomic(SettingsStore::IniPath(),
                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    AddItems("VELMOR");

    ui::Application::Initialize(argc, argv);
    int status = 0;
    {
        AuthECode = 2;
        Tpriras window;
        priras = &window;
        window.Show();
        const int count = window.Table2.RecordCount();
        std::printf("REACTIV: %d items; wrap length after a lookup: %d\n\n", count,
                    static_cast<int>(1 + std::to_string(count).size()));

        // Code 1234 (four digits): one lookup per key.
        const Figures oneLookup = Time([&] { window.ComboBox1.SetText("123"); },
                                     [&] { ui::test::TypeText(window.ComboBox1, "4"); });
        if (window.Edit1.Text() != "Реактив 234") {
            std::fprintf(stderr, "the lookup found \"%s\"\n", window.Edit1.Text().c_str());
            status = 1;
        }
        // Code 12345 typed to its sixth digit: the box starts over, so two lookups (under 100,000 items).
        const Figures twoLookups = Time([&] { window.ComboBox1.SetText("12345"); },
                                      [&] { ui::test::TypeText(window.ComboBox1, "6"); });
        if (window.ComboBox1.Text() != "6") {
            std::fprintf(stderr, "the code box holds \"%s\"\n", window.ComboBox1.Text().c_str());
            status = 1;
        }
        // After a stock change from another connection the record list and the rows shown are read again.
        db::Query web;
        web.SetDatabaseName("VELMOR");
        web.SQL.Add("UPDATE REACTIV SET R_current_quant=R_current_quant+1 WHERE R_code=1");
        const Figures afterChange = Time(
            [&] {
                window.ComboBox1.SetText("123");
                web.ExecSQL();
            },
            [&] { ui::test::TypeText(window.ComboBox1, "4"); });

        Print("key in the code box (one lookup)", oneLookup);
        Print("key at the wrap length (two lookups)", twoLookups);
        Print("key after another writer changed REACTIV", afterChange);
        window.Hide();
        priras = nullptr;
    }
    ui::Application::Finalize();
    return status;
}
