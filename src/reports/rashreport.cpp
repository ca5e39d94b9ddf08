/*
 * Runs the consumption dialog: picking dates starts a background count of the period's movements,
 * and the two finish buttons write the table report or the chart into a temporary file and save it
 * where the user chooses. The count runs on its own thread with its own query and a stop flag, and
 * its result comes back to the main thread through the application queue. StopCount ends the count
 * before any page is made and before the window closes or is destroyed. Query1 holds the period
 * and Query2 the item lookup; both are closed once a page is written.
 */
#include "reports/rashreport.h"

#include <exception>
#include <functional>

#include "catalogue/ApplyTables.h"
#include "catalogue/searchinfo.h"
#include "platform/os/Os.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layout.h"
#include "reports/ConsumptionChart.h"
#include "reports/ConsumptionReport.h"
#include "reports/ReportFile.h"

Trarep* rarep = nullptr;

namespace {

// The count label until the period query has counted.
constexpr char kUncounted[] = "?";

// Closes the query when the scope ends, also on an error, so no read transaction outlives the page.
class ClosedAfter {
public:
    explicit ClosedAfter(db::Query& query) : query_(query) {}
    ~ClosedAfter() { query_.Close(); }
    ClosedAfter(const ClosedAfter&) = delete;
    ClosedAfter& operator=(const ClosedAfter&) = delete;

private:
    db::Query& query_;
};

// Both dialogs save HTML and replace an existing file without a prompt, as SaveAs does.
void SetUpSaveDialog(ui::SaveDialog& dialog, const std::string& fileName) {
    dialog.SetDefaultExt("htm");
    dialog.SetFilter("HTML document (*.htm)|*.htm");
    dialog.SetFileName(fileName);
    dialog.SetOverwritePrompt(false);
}

}  // namespace

Trarep::Trarep() {
    SetCaption("Формирование расходной отчетности");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(528, 298);

    Panel1.SetAlign(ui::Align::Client);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    ui::Place(Label1, {8, 8, 120, 13}, "Выберите период:");
    Label1.SetFontStyle(ui::fsBold);
    ui::Place(Label2, {16, 32, 40, 13}, "Между:");
    DateTimePicker1.SetBounds(64, 28, 105, 21);
    DateTimePicker1.OnChange = [this] { DateTimePicker1Change(); };
    ui::Place(Label3, {184, 32, 16, 13}, "И:");
    DateTimePicker2.SetBounds(204, 28, 105, 21);
    DateTimePicker2.OnChange = [this] { DateTimePicker2Change(); };
    ui::Place(Label7, {336, 32, 50, 13}, "Записей:");
    ui::Place(Label6, {392, 32, 60, 13}, kUncounted);
    PageControl1.SetBounds(8, 60, 512, 230);

    ui::Place(Label5, {8, 8, 200, 13}, "Отбор по типу предмета:");
    Label5.SetFontStyle(ui::fsBold);
    ui::Place(RadioButton1, {16, 28, 210, 17}, "реактивы и оборудование");
    RadioButton1.SetChecked(true);
    ui::Place(RadioButton2, {16, 48, 210, 17}, "только реактивы");
    ui::Place(RadioButton3, {16, 68, 210, 17}, "только оборудование");
    ui::Place(Label4, {248, 8, 220, 13}, "Укажите необходимые поля:");
    Label4.SetFontStyle(ui::fsBold);
    // The field boxes stack in this order at 20-pixel steps, starting at top 28.
    const std::pair<ui::CheckBox*, const char*> fields[] = {
        {&CheckBox2, "количество предмета в ед. изм."}, {&CheckBox6, "название предмета"},
        {&CheckBox7, "описание предмета"},               {&CheckBox3, "дата операции"},
        {&CheckBox1, "примечение к операции"},           {&CheckBox4, "тип предмета"},
    };
    int top = 28;
    for (const auto& [box, caption] : fields) {
        box->SetBounds(256, top, 240, 17);
        box->SetCaption(caption);
        top += 20;
    }
    CheckBox2.SetChecked(true);
    // The quantity is always a report column, so its box stays checked and cannot be cleared.
    CheckBox2.SetEnabled(false);
    // Checked to match the ReportColumns default, which shows the kind.
    CheckBox4.SetChecked(true);
    ui::Place(Button1, {416, 168, 75, 25}, "Готово");
    Button1.OnClick = [this] { Button1Click(); };

    ui::Place(RadioButton4, {8, 8, 490, 17}, "Отобразить график расхода для любых объектов за указанный период");
    RadioButton4.SetChecked(true);
    ui::Place(Label8, {26, 26, 300, 13}, "(основа - количество ед. изм. расхода объектов)");
    Label8.SetFontColor(ui::clGray);
    ui::Place(RadioButton5, {8, 52, 340, 17}, "Отобразить график расхода для одного объекта с кодом");
    Edit1.SetBounds(352, 50, 64, 21);
    Edit1.SetText("0");
    ui::Place(SpeedButton1, {418, 50, 23, 21}, "...");
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    ui::Place(Label9, {26, 72, 300, 13}, "(основа - количество ед. изм. расхода объекта)");
    Label9.SetFontColor(ui::clGray);
    ui::Place(CheckBox5, {8, 104, 490, 17}, "Приложить к графику таблицу, дублирующую его данные");
    ui::Place(Button2, {416, 168, 75, 25}, "Готово");
    Button2.SetHint("Эта опция отчетности - пробная");
    Button2.OnClick = [this] { Button2Click(); };

    PageControl1.SetActivePage(TabSheet1);
    SetUpSaveDialog(SaveDialog1, "ROut_Report");
    SetUpSaveDialog(SaveDialog2, "ROut_Graph");
    // The period is read row by row while a page is made, and only then.
    Query1.SetUniDirectional(true);
    OnShow = [this] { FormShow(); };
    OnClose = [this](ui::CloseAction&) {
        // The count is stopped and both queries are closed, so none of them outlives the closed
        // window.
        StopCount();
        Query1.Close();
        Query2.Close();
    };
}

// Joins the count thread, whose lambda uses this, before the window goes away.
Trarep::~Trarep() { StopCount(); }

void Trarep::FormShow() {
    ApplyTables();
    // The pickers are set anew without a count, so no count of an earlier period stands beside them.
    Label6.SetCaption(kUncounted);
    const text::TDateTime now = os::Now();
    DateTimePicker1.SetDate(now);
    DateTimePicker2.SetDate(now);
    DateTimePicker1.SetTime(now);
    DateTimePicker2.SetTime(now);
}

void Trarep::ApplyTables() { catalogue::ApplyTables(*this, {1, 2, 3}, Panel1, {&Query1, &Query2}); }

void Trarep::LoadTmRecs() {
    StopCount();
    Label6.SetCaption(kUncounted);
    // Each count gets its own stop flag, so stopping one count never touches a newer one.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopCount_ = stop;
    counting_ = true;
    // The alias and both date-times are copied when the count starts, so the thread reads no
    // control.
    count_ = std::thread([this, stop, alias = Query1.DatabaseName(), start = DateTimePicker1.DateTime(),
                          end = DateTimePicker2.DateTime()] {
        std::function<void()> done;
        try {
            // The counter is a query of its own on the alias, so the count never touches Query1;
            // the stop flag is handed to it so that StopCount can end its count.
            db::Query counter;
            counter.SetDatabaseName(alias);
            counter.SetStopFlag(stop.get());
            const int found = reports::CountPeriod(counter, start, end);
            done = [this, found] { Label6.SetCaption(text::IntToStr(found)); };
        } catch (...) {
            // The failure reaches the default error box from the main thread.
            done = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        ui::Application::Queue([this, stop, done] {
            // A count that was stopped after it queued this is ignored, so a late result or error
            // never overwrites the label of a newer period.
            if (stop->load()) return;
            // counting_ is cleared only by the count that is still current.
            counting_ = false;
            done();
        });
    });
}

void Trarep::StopCount() {
    counting_ = false;
    if (!count_.joinable()) return;
    // stopCount_ is set before the thread starts, so it is valid whenever the thread is joinable.
    stopCount_->store(true);
    count_.join();
}

bool Trarep::OpenPeriod() {
    // The returned count is not used; Eof alone tells whether the period has movements.
    reports::LoadPeriod(Query1, DateTimePicker1.DateTime(), DateTimePicker2.DateTime());
    if (!Query1.Eof()) return true;
    Query1.Close();
    // An empty period is already counted, so the label shows 0 at once.
    Label6.SetCaption("0");
    return false;
}

void Trarep::DateTimePicker1Change() { LoadTmRecs(); }

void Trarep::DateTimePicker2Change() { LoadTmRecs(); }

void Trarep::Button1Click() {
    // The background count is stopped before the period is opened for the page.
    StopCount();
    if (!OpenPeriod()) return;
    // These close both queries if writing the page raises.
    const ClosedAfter period(Query1);
    const ClosedAfter lookup(Query2);
    reports::ReportColumns columns;
    columns.name = CheckBox6.Checked();
    columns.comment = CheckBox7.Checked();
    columns.date = CheckBox3.Checked();
    columns.note = CheckBox1.Checked();
    columns.kind = CheckBox4.Checked();
    const reports::KindFilter filter = RadioButton2.Checked()   ? reports::KindFilter::Reagents
                                       : RadioButton3.Checked() ? reports::KindFilter::Equipment
                                                                : reports::KindFilter::All;
    // The page goes into a file as it is written, and only that file is moved where the user chooses.
    reports::ReportFile page;
    reports::WriteConsumptionReport(page, Query1, Query2, DateTimePicker1.DateTime(), DateTimePicker2.DateTime(),
                                    columns, filter);
    // The walk has counted the period's movements.
    Label6.SetCaption(text::IntToStr(Query1.RecNo()));
    // Closed here, before the save dialog waits on the user, rather than only when the scope ends.
    Query1.Close();
    Query2.Close();
    Save(SaveDialog1, page, "Отчет");
}

void Trarep::Button2Click() {
    StopCount();
    if (!OpenPeriod()) return;
    const ClosedAfter period(Query1);
    reports::ChartOptions options;
    options.oneItem = RadioButton5.Checked();
    options.codeText = Edit1.Text();
    options.table = CheckBox5.Checked();
    reports::ReportFile page;
    reports::WriteConsumptionChart(page, Query1, DateTimePicker1.DateTime(), DateTimePicker2.DateTime(), options);
    // As with the report, the walk's record number is the period's count.
    Label6.SetCaption(text::IntToStr(Query1.RecNo()));
    Query1.Close();
    Save(SaveDialog2, page, "График");
}

void Trarep::SpeedButton1Click() {
    PickMode = 1;
    // The search form opens modally with this code, with its label and grid hidden and its button
    // shown.
    infoform->Edit1.SetText(Edit1.Text());
    infoform->Label4.Hide();
    infoform->DBGrid2.Hide();
    infoform->Button2.Show();
    infoform->ShowModal();
}

void Trarep::Save(ui::SaveDialog& dialog, reports::ReportFile& page, const std::string& what) {
    // Cancelling leaves the window open and the page unsaved, and its temporary file then leaves
    // nothing behind. After a successful save the window closes.
    if (!dialog.Execute()) return;
    page.SaveAs(dialog.FileName());
    ui::MessageBox(this, what + " успешно сохранен под именем `" + dialog.FileName() + "`.", "Выполнено!",
                   ui::MB_OK | ui::MB_ICONINFORMATION);
    Close();
}
