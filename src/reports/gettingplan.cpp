/*
 * Sets up the purchase plan dialog. On its button it writes the plan with the two chosen columns
 * into a temporary file, asks where to save it, moves it there, reports success and closes.
 */
#include "reports/gettingplan.h"

#include "catalogue/ApplyTables.h"
#include "platform/ui/Layout.h"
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
    ui::Place(CheckBox1, {16, 24, 337, 17}, "Выводить примечение к предмету");
    ui::Place(CheckBox2, {16, 56, 337, 17}, "Считать и отображать % остатка");
    ui::Place(Button1, {278, 112, 75, 25}, "Готово");
    Button1.OnClick = [this] { Button1Click(); };
    // Wide enough for the whole caption in a window manager's title bar.
    Button1.SetAnchors(ui::akRight | ui::akTop);
    SetClientSize(466, 157);

    SaveDialog1.SetDefaultExt("htm");
    SaveDialog1.SetFilter("HTML document (*.htm)|*.htm");
    SaveDialog1.SetFileName("RIn_Plan");
    // No overwrite prompt: SaveAs replaces a file already at the chosen path.
    SaveDialog1.SetOverwritePrompt(false);
    OnShow = [this] { FormShow(); };
}

// The catalogue tables are applied anew each time the window is shown, before the plan is asked
// for.
void Tgetplan::FormShow() { ApplyTables(); }

void Tgetplan::ApplyTables() { catalogue::ApplyTables(*this, {1, 2, 3}, Panel1, {&Query1}); }

void Tgetplan::Button1Click() {
    reports::PlanColumns columns;
    columns.notes = CheckBox1.Checked();
    columns.percent = CheckBox2.Checked();
    reports::ReportFile page;
    // The plan is written before the dialog opens. With no item, or when the dialog is cancelled,
    // the method returns and the unsaved temporary file leaves nothing behind.
    if (!reports::WritePurchasePlan(page, Query1, columns) || !SaveDialog1.Execute()) return;
    page.SaveAs(SaveDialog1.FileName());
    ui::MessageBox(this, "План успешно сохранен под именем `" + SaveDialog1.FileName() + "`.", "Выполнено!",
                   ui::MB_OK | ui::MB_ICONINFORMATION);
    Close();
}
