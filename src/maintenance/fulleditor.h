#pragma once
// The table editor: any catalogue table in a grid with a navigator, danger-class pictures loaded from
// files, the bulk corrections, the random test fill of stock movements and the way to the SQL console.
// Only users with full access reach it; it checks again 300 ms after it is shown.
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Timer.h"

class Tfulledit : public ui::Form {
public:
    Tfulledit();

    // The console works on these three.
    db::Table Table1;
    db::Query Query1;
    db::DataSource DataSource1;

    ui::MainMenu MainMenu1{*this};
    ui::MenuItem File1{MainMenu1, "Файл"};
    ui::MenuItem Bulk1{File1, "Массовая работа с данными"};
    ui::MenuItem REACTIV2{Bulk1, "Обнулить количества реактивов в REACTIV"};
    ui::MenuItem REACTIV3{Bulk1, "Заполнить количества реактивов в REACTIV (максимум)"};
    ui::MenuItem BALANSE1{Bulk1, "Очистить таблицу BALANSE"};
    ui::MenuItem N11{Bulk1, "Отладка: произвести случайный расход реактивов"};
    ui::MenuItem Separator1{File1, "-"};
    ui::MenuItem N7{File1, "Выполнить SQL запрос..."};
    ui::MenuItem Separator2{File1, "-"};
    ui::MenuItem N2{File1, "Закрыть"};
    ui::MenuItem TableChoice1{MainMenu1, "Выбор таблицы"};
    ui::MenuItem BALANSEBD1{TableChoice1, "BALANSE (операции прихода и расхода)"};
    ui::MenuItem REACTIV1{TableChoice1, "REACTIV (справочник реактивов)"};
    ui::MenuItem WARNCLASS1{TableChoice1, "WARNCLASS (справочник предупреждений)"};
    ui::MenuItem STORAGE1{TableChoice1, "STORAGE (справочник мест хранения)"};
    ui::MenuItem Help1{MainMenu1, "Справка"};
    ui::MenuItem N5{Help1, "Помощь"};
    ui::MenuItem N6{Help1, "О программе..."};

    ui::Panel Panel1{*this};
    ui::DBGrid DBGrid1{*this};
    ui::DBNavigator DBNavigator1{Panel1};
    ui::Label Label1{Panel1};
    ui::Label Label2{Panel1};
    ui::SpeedButton SpeedButton1{Panel1};
    ui::DBImage DBImage1{Panel1};
    ui::Timer Timer1{300, false};
    ui::OpenPictureDialog OpenPictureDialog1;

    void ApplyTables();
    void NormalPanel();
    void PlaceAfterLabel1(int left, int top);
    void ImagePanel();

    void FormShow();
    void CloseTables();
    void Timer1Timer();
    void BALANSEBD1Click();
    void REACTIV1Click();
    void WARNCLASS1Click();
    void STORAGE1Click();
    void SpeedButton1Click();
    void REACTIV2Click();
    void REACTIV3Click();
    void BALANSE1Click();
    void N11Click();
    void N7Click();
    void N2Click();
    void N5Click();
    void N6Click();

private:
    void ChooseTable(const char* fileName);
    void RunBulkCorrection(const char* statement, const char* caption);
};

extern Tfulledit* fulledit;
