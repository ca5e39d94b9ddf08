#include "reports/gettingplan.h"

#include "catalogue/ApplyTables.h"
#include "reports/PurchasePlan.h"
#include "reports/ReportFile.h"

Tgetplan* getplan = nullptr;

Tgetplan::Tgetplan() {
    SetCaption("Формирование плана по закупкам с учетом остатков");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(369, 157);

    Panel1.SetAlign(ui::Align::Client);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    CheckBox1.SetBounds(16, 24, 337, 17);
    CheckBox1.SetCaption("Выводить примечение к предмету");
    CheckBox2.SetBounds(16, 56, 337, 17);
    CheckBox2.SetCaption("Считать и отображать % остатка");
    Button1.SetBounds(278, 112, 75, 25);
    Button1.SetCaption("Готово");
    Button1.OnClick = [this] { Button1Click(); };

    SaveDialog1.SetDefaultExt("htm");
    SaveDialog1.SetFilter("HTML document (*.htm)|*.htm");
    SaveDialog1.SetFileName("RIn_Plan");
    SaveDialog1.SetOverwritePrompt(false);
    OnShow = [this] { FormShow(); };
}

void Tgetplan::FormShow() { ApplyTables(); }

void Tgetplan::ApplyTables() { catalogue::ApplyTables(*this, {1, 2, 3}, Panel1, {&Query1}); }

void Tgetplan::Button1Click() {
    reports::PlanColumns columns;
    columns.notes = CheckBox1.Checked();
    columns.percent = CheckBox2.Checked();
    const std::optional<std::string> page = reports::PurchasePlanPage(Query1, columns);
    if (!page || !SaveDialog1.Execute()) return;
    reports::SaveReportFile(SaveDialog1.FileName(), *page);
    ui::MessageBox(this, "План успешно сохранен под именем `" + SaveDialog1.FileName() + "`.", "Выполнено!",
                   ui::MB_OK | ui::MB_ICONINFORMATION);
    Close();
}
