// The desktop windows on a large catalogue, on the real windows offscreen: times and resident memory
// of the consumption report window (a date change, then "Готово" of the report and of the chart, with
// the peak above the resident memory before the click), the table editor walked to the
// end of BALANSE (and a row posted there), a stored movement after a BALANSE row was deleted, and the
// information window's lookup per key, with the catalogue's indexes and without them. Run it from the
// build folder on a catalogue that db/velmor_dbgen made (it works on a copy):
//   bench/desktop_bench CATALOGUE [ROWS_WALKED_IN_THE_EDITOR]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "ProcStatus.h"
#include "access/AccessControl.h"
#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "maintenance/fulleditor.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "platform/text/StringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestHooks.h"
#include "reports/rashreport.h"
#include "settings/SettingsStore.h"
#include "shell/velmor.h"

namespace {

double Ms(uint64_t from) { return static_cast<double>(os::QueryPerformanceCounter() - from) / 1e6; }

double Timed(const std::function<void()>& work) {
    const uint64_t start = os::QueryPerformanceCounter();
    work();
    return Ms(start);
}

double MiB(long kib) { return static_cast<double>(kib) / 1024; }

// The peak resident figure starts again from the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Scalar(const std::string& sql) {
    db::Query q;
    q.SetDatabaseName("VELMOR");
    q.SQL.Add(sql);
    q.Open();
    return q.Fields(0).AsString();
}

void Exec(const std::string& sql) {
    db::Query q;
    q.SetDatabaseName("VELMOR");
    q.SQL.Add(sql);
    q.ExecSQL();
}

// Runs the steps in the window while it is shown modally, then closes it as the user would.
std::function<void()> inWindow;
ui::Form* scripted = nullptr;

void InWindow(ui::Form& form, std::function<void()> steps) {
    scripted = &form;
    inWindow = std::move(steps);
    form.ShowModal();
    scripted = nullptr;
}

void InfoKeys(const char* what) {
    std::vector<double> ms;
    InWindow(*infoform, [&] {
        for (const char* code : {"12", "345", "6789", "1", "23", "456", "7890", "98", "765", "4321"}) {
            infoform->Edit1.SetText("");
            for (const char* c = code; *c; ++c)
                ms.push_back(Timed([&] { ui::test::TypeText(infoform->Edit1, std::string(1, *c)); }));
        }
    });
    std::printf("information window, one code key (%s): median %.1f ms, worst %.1f ms over %zu keys\n", what,
                Median(ms), *std::max_element(ms.begin(), ms.end()), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Usage usage(argc, argv, "CATALOGUE [ROWS_WALKED_IN_THE_EDITOR]",
                             "The desktop windows' times and resident memory on a copy of a catalogue made by\n"
                             "velmor_dbgen, in a scratch folder under $TMPDIR: the report window, the table editor\n"
                             "walked over ROWS_WALKED_IN_THE_EDITOR rows of BALANSE (all), the entry window and the\n"
                             "information window.\n");
    const std::vector<std::string>& args = usage.Positional(1, 2);
    if (!std::filesystem::is_regular_file(args[0])) usage.Fail("no catalogue file at " + args[0]);
    const long long walkLimit =
        args.size() > 1 ? usage.Integer(args[1], "ROWS_WALKED_IN_THE_EDITOR", 0, std::numeric_limits<int>::max()) : -1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bench::ScratchFolder scratch("velmor-desktop");
    const std::string& folder = scratch.Path();
    bench::KeepQtRuntimeIn(scratch);
    os::SetProgramFolder(folder);
    std::filesystem::copy_file(args[0], folder + "/velmor.sqlite");
    os::WriteFileAtomic(folder + "/velmor.aliases", "VELMOR=velmor.sqlite\n");
    os::WriteFileAtomic(SettingsStore::IniPath(),
                        SettingsStore::CrCf(text::LinesText(SettingsStore::DefaultIniStorage()), 1));
    SettingsStore::SetBDName("VELMOR");

    ui::Application::Initialize(argc, argv);
    ui::test::UseVirtualClock();
    ui::test::DialogRecorder dialogs;
    ui::test::ModalScript script([](ui::Form& form) {
        if (&form == scripted && inWindow) {
            const std::function<void()> steps = std::move(inWindow);
            inWindow = nullptr;
            steps();
        }
        if (form.Modal() && form.ModalResult() == ui::mrNone) form.Close();
    });
    int status = 0;
    {
        ProgramWindows windows;
        const long start = bench::ResidentKiB();
        std::printf("BALANSE %s rows, REACTIV %s rows; resident at start %.0f MiB\n\n",
                    Scalar("SELECT count(*) FROM BALANSE").c_str(), Scalar("SELECT count(*) FROM REACTIV").c_str(),
                    MiB(start));

        // Consumption report window: the start moved a year back by the user, then the report; again for
        // the chart with its table.
        AuthECode = 1;
        const long beforeReport = bench::ResidentKiB();
        // "Готово" of one page: its time, and its peak resident memory above the window's before the click.
        const auto done = [&](const char* what, ui::Button& button, const std::string& file) {
            dialogs.files.push_back(file);
            const long before = bench::ResidentKiB();
            ResetPeak();
            const double ms = Timed([&] { ui::test::Click(button); });
            const long peak = bench::PeakResidentKiB();
            std::error_code ec;
            const auto size = std::filesystem::file_size(file, ec);
            std::printf("report window, %s \"Готово\": %.0f ms, page %.0f MiB, peak resident %.0f MiB: %.0f MiB above the "
                        "%.0f MiB before the click (goal: under 143 MiB, 150 MB)\n",
                        what, ms, ec ? 0.0 : static_cast<double>(size) / (1 << 20), MiB(peak), MiB(peak - before),
                        MiB(before));
        };
        InWindow(*rarep, [&] {
            const text::TDateTime yearAgo = rarep->DateTimePicker1.DateTime() - 365;
            // The window answers once the change returns; the label shows the count once it is made.
            const auto change = [&](const char* what, text::TDateTime date) {
                ResetPeak();
                const uint64_t start = os::QueryPerformanceCounter();
                ui::test::ChangeDate(rarep->DateTimePicker1, date);
                const double answered = Ms(start);
                ui::test::ProcessEventsUntil([] { return rarep->Label6.Caption() != "?"; }, 3600000);
                std::printf("report window, %s: answers after %.0f ms, label %s after %.0f ms, resident %.0f MiB "
                            "(peak %.0f MiB)\n",
                            what, answered, rarep->Label6.Caption().c_str(), Ms(start), MiB(bench::ResidentKiB()),
                            MiB(bench::PeakResidentKiB()));
            };
            change("date change", yearAgo);
            change("another date change", yearAgo + 1);
            done("report", rarep->Button1, folder + "/report.htm");
        });
        InWindow(*rarep, [&] {
            ui::test::ChangeDate(rarep->DateTimePicker1, rarep->DateTimePicker1.DateTime() - 365);
            ui::test::ProcessEventsUntil([] { return rarep->Label6.Caption() != "?"; }, 3600000);
            rarep->PageControl1.SetActivePage(rarep->TabSheet2);
            if (!rarep->CheckBox5.Checked()) ui::test::Click(rarep->CheckBox5);
            done("chart with its table", rarep->Button2, folder + "/graph.htm");
        });
        std::printf("report window closed: resident %.0f MiB (before opening %.0f MiB)\n\n", MiB(bench::ResidentKiB()),
                    MiB(beforeReport));

        // One row deleted in the middle of BALANSE leaves a gap in its rowids.
        Exec("DELETE FROM BALANSE WHERE rowid = (SELECT max(rowid) / 2 FROM BALANSE)");

        // Table editor: BALANSE walked row by row to its end, as a grid scrolled there reads it.
        AuthECode = 3;
        const long beforeEditor = bench::ResidentKiB();
        InWindow(*fulledit, [&] {
            ui::test::Advance(300);
            ui::test::ClickMenu(fulledit->BALANSEBD1);
            db::Table& table = fulledit->Table1;
            const int count = table.RecordCount();
            const int walked = walkLimit < 0 ? count : static_cast<int>(std::min<long long>(walkLimit, count));
            ResetPeak();
            const double walk = Timed([&] {
                for (int r = 1; r <= walked; ++r) table.RecordText(r, 0);
                table.Last();
            });
            std::printf("table editor, BALANSE walked over %d of %d rows: %.0f ms, resident %.0f MiB (peak %.0f MiB)\n",
                        walked, count, walk, MiB(bench::ResidentKiB()), MiB(bench::PeakResidentKiB()));
            std::vector<double> posts;
            for (int k = 0; k < 5; ++k)
                posts.push_back(Timed([&] {
                    table.Edit();
                    table.FieldByName("BS_comment").SetAsString("Правка " + std::to_string(k));
                    table.Post();
                }));
            std::printf("table editor, a post in the last row after the deletion: median %.0f ms over %zu\n",
                        Median(posts), posts.size());
        });
        std::printf("table editor closed: resident %.0f MiB (before opening %.0f MiB)\n\n", MiB(bench::ResidentKiB()),
                    MiB(beforeEditor));

        // Stock movement entry: movements of item 1 stored one after another.
        AuthECode = 2;
        const bool equipment =
            Scalar("SELECT IFNULL(is_equipment,0)+0 FROM REACTIV WHERE R_code=1 ORDER BY rowid DESC LIMIT 1") == "1";
        InWindow(*priras, [&] {
            if (equipment) priras->RadioButton2.SetChecked(true);
            ui::test::ClickMenu(priras->N4);  // incoming, so the stock stays positive
            std::vector<double> stores;
            for (int k = 0; k < 7; ++k) {
                priras->ComboBox1.SetText("1");
                priras->ComboBox1Click();
                priras->Edit3.SetText("1");
                stores.push_back(Timed([&] { ui::test::Click(priras->Button1); }));
            }
            if (priras->Memo2.Lines().Count() != 7) {
                std::fprintf(stderr, "%d movements were stored, not 7\n", priras->Memo2.Lines().Count());
                status = 1;
            }
            std::printf("entry window, storing a movement after a BALANSE row was deleted: median %.0f ms, worst %.0f ms\n",
                        Median(stores), *std::max_element(stores.begin(), stores.end()));
        });

        // Information window: a code typed key by key, each key a lookup.
        AuthECode = 1;
        InfoKeys("with the indexes");
        for (const char* index : {"REACTIV_R_code", "BALANSE_BS_date", "BALANSE_R_code"})
            Exec(std::string("DROP INDEX IF EXISTS ") + index);
        InfoKeys("without indexes");
        std::printf("\nevery window closed: resident %.0f MiB (at start %.0f MiB)\n", MiB(bench::ResidentKiB()),
                    MiB(start));
    }
    ui::Application::Finalize();
    return status;
}
