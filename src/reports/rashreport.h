#pragma once
// The consumption report window: the period, the report page and the chart page.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/PageControl.h"

namespace reports {
class ReportFile;
}

class Trarep : public ui::Form {
public:
    Trarep();
    ~Trarep() override;

    ui::Panel Panel1{*this};
    ui::Label Label1{Panel1};
    ui::Label Label2{Panel1};
    ui::DateTimePicker DateTimePicker1{Panel1};
    ui::Label Label3{Panel1};
    ui::DateTimePicker DateTimePicker2{Panel1};
    ui::Label Label7{Panel1};
    ui::Label Label6{Panel1};
    ui::PageControl PageControl1{Panel1};

    ui::TabSheet TabSheet1{PageControl1, "Отчет"};
    ui::Label Label5{TabSheet1};
    ui::RadioButton RadioButton1{TabSheet1};
    ui::RadioButton RadioButton2{TabSheet1};
    ui::RadioButton RadioButton3{TabSheet1};
    ui::Label Label4{TabSheet1};
    ui::CheckBox CheckBox2{TabSheet1};
    ui::CheckBox CheckBox6{TabSheet1};
    ui::CheckBox CheckBox7{TabSheet1};
    ui::CheckBox CheckBox3{TabSheet1};
    ui::CheckBox CheckBox1{TabSheet1};
    ui::CheckBox CheckBox4{TabSheet1};
    ui::Button Button1{TabSheet1};

    ui::TabSheet TabSheet2{PageControl1, "Статистика"};
    ui::RadioButton RadioButton4{TabSheet2};
    ui::Label Label8{TabSheet2};
    ui::RadioButton RadioButton5{TabSheet2};
    ui::Edit Edit1{TabSheet2};
    ui::SpeedButton SpeedButton1{TabSheet2};
    ui::Label Label9{TabSheet2};
    ui::CheckBox CheckBox5{TabSheet2};
    ui::Button Button2{TabSheet2};

    // The period query, shared by the report and the chart: it counts the period for the label and is
    // walked once, row by row, while a page is made; a page keeps nothing of it open.
    db::Query Query1;
    db::Query Query2;  // the report's item lookup
    ui::SaveDialog SaveDialog1;
    ui::SaveDialog SaveDialog2;

    void FormShow();
    void ApplyTables();
    void LoadTmRecs();
    void DateTimePicker1Change();
    void DateTimePicker2Change();
    void Button1Click();
    void Button2Click();
    void SpeedButton1Click();

    // Whether the count of the period is still on its way to the label.
    bool Counting() const { return counting_; }

private:
    // The period is counted on a thread of its own, with its own connection, so the window answers at
    // once however many movements the period holds; the label shows "?" until the count arrives. A
    // newer count, a page, the window's close and its end stop the one running.
    void StopCount();
    std::thread count_;
    std::shared_ptr<std::atomic<bool>> stopCount_;
    bool counting_ = false;

    // Opens the period query for a walk; false (the label says 0, the query is closed) when it is empty.
    bool OpenPeriod();
    // Saves a finished page through the dialog and confirms it; the window then closes.
    void Save(ui::SaveDialog& dialog, reports::ReportFile& page, const std::string& what);
};

extern Trarep* rarep;
