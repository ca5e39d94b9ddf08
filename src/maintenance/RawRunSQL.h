#pragma once
// The SQL console: runs the one statement typed by the user on the table editor's query, with its
// rows shown in the editor's grid or without a result. Running what the user types is its job.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

// The memo text of the last statement that ran without error, for recall.
extern std::string LastSQL;

class TRunSQL : public ui::Form {
public:
    TRunSQL();

    ui::PopupMenu PopupMenu1{*this};
    ui::MenuItem N7{PopupMenu1, "Отменить"};
    ui::MenuItem N5{PopupMenu1, "-"};
    ui::MenuItem N1{PopupMenu1, "Вырезать"};
    ui::MenuItem N2{PopupMenu1, "Копировать"};
    ui::MenuItem N3{PopupMenu1, "Вставить"};
    ui::MenuItem N4{PopupMenu1, "Удалить"};
    ui::MenuItem N8{PopupMenu1, "-"};
    ui::MenuItem N6{PopupMenu1, "Выделить все"};
    ui::MenuItem N9{PopupMenu1, "-"};
    ui::MenuItem N10{PopupMenu1, "Вставить примеры запросов"};
    ui::MenuItem SELECT1{N10, "SELECT"};
    ui::MenuItem INSERT1{N10, "INSERT"};
    ui::MenuItem UPDATE1{N10, "UPDATE"};
    ui::MenuItem DELETE1{N10, "DELETE"};

    ui::Memo Memo1{*this};
    ui::Button Button1{*this};
    ui::CheckBox CheckBox1{*this};
    ui::Button Button2{*this};
    ui::Button Button3{*this};

    void Button2Click();
    void Button1Click();
    void Button3Click();
    void FormCloseQuery(bool& CanClose);
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void N6Click();
    void N7Click();
    void SELECT1Click();
    void INSERT1Click();
    void UPDATE1Click();
    void DELETE1Click();
};

extern TRunSQL* RunSQL;
