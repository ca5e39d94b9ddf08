/*
 * Sets up the program over the test's catalogue and gives tests helpers to fill it and to read the
 * windows back. SetUp writes the template, points the settings at the catalogue's alias and starts
 * the program. The helpers then insert rows straight into the catalogue's tables through that
 * alias. A test adds its rows first and then opens or refreshes the window it checks. WhileShown
 * runs steps inside a modal showing through the onModal hook, and the grid readers go through the
 * Qt model behind a ui::DBGrid.
 */
#pragma once
// The program's windows over an empty catalogue of the test's own, named by the settings, with
// helpers that add items, classes, places and movements and read what a data grid shows.
#include <QAbstractItemModel>
#include <QImage>
#include <QLabel>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "access/AccessControl.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/QtAccess.h"
#include "shell/ProgramFixture.h"
#include "support/CatalogueDb.h"

class CatalogueWindows : public ProgramFixture {
protected:
    CatalogueDb catalogue;  // the program folder from here on

    // The template and the database alias are written before Start(), which comes last, so the
    // program it starts finds this catalogue named in the settings.
    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        SettingsStore::SetBDName(catalogue.Alias());
        AuthECode = 1;
        Start();
    }

    // An item: code, name, equipment or not, class, place, formula, note, yearly consumption, stock.
    void Add(int code, const std::string& name, bool equipment = false, int cls = 15, int place = 1,
             const std::string& formula = "", const std::string& comment = "", double year = 0,
             double stock = 0) const {
        db::Query q;
        q.SetDatabaseName(catalogue.Alias());
        q.SQL.Add("INSERT INTO REACTIV (R_code,R_name,R_formul,R_comment,R_year_quant,R_current_quant,is_equipment,");
        q.SQL.Add("R_class,S_code) VALUES (:code,:name,:formula,:comment,:year,:stock,:equipment,:class,:place)");
        q.ParamByName("code").SetAsInteger(code);
        q.ParamByName("name").SetAsString(name);
        q.ParamByName("formula").SetAsString(formula);
        q.ParamByName("comment").SetAsString(comment);
        // Quantities go in as currency, scaled by 10000 and truncated toward zero: 230.5 becomes
        // 2305000, and anything below 0.0001 becomes 0.
        q.ParamByName("year").SetAsCurrency(static_cast<int64_t>(year * 10000));
        q.ParamByName("stock").SetAsCurrency(static_cast<int64_t>(stock * 10000));
        q.ParamByName("equipment").SetAsBoolean(equipment);
        q.ParamByName("class").SetAsInteger(cls);
        q.ParamByName("place").SetAsInteger(place);
        q.ExecSQL();
    }

    // Items 1..count named "Предмет <code>".
    void AddNumberedItems(int count) const {
        // The recursive query counts i from 1 while i < count, so AddNumberedItems(3) inserts
        // codes 1, 2 and 3 with class 15 and place 0. Its anchor always yields 1, so a count of 0
        // or less still inserts item 1.
        catalogue.Exec("INSERT INTO REACTIV (R_code,R_name,is_equipment,R_class,S_code) WITH RECURSIVE n(i) AS "
                       "(SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(count) +
                       ") SELECT i,'Предмет '||i,0,15,0 FROM n");
    }

    void AddClass(int cls, const std::string& text, const std::string& picture) const {
        db::Query q;
        q.SetDatabaseName(catalogue.Alias());
        q.SQL.Add("INSERT INTO WARNCLASS (R_class,W_text,W_ico) VALUES (:class,:text,:ico)");
        q.ParamByName("class").SetAsInteger(cls);
        q.ParamByName("text").SetAsString(text);
        q.ParamByName("ico").SetAsBytes(picture);
        q.ExecSQL();
    }

    void AddPlace(int place, const std::string& name, const std::string& where, const std::string& comment) const {
        db::Query q;
        q.SetDatabaseName(catalogue.Alias());
        q.SQL.Add("INSERT INTO STORAGE (S_code,S_name,S_place,S_comment) VALUES (:code,:name,:place,:comment)");
        q.ParamByName("code").SetAsInteger(place);
        q.ParamByName("name").SetAsString(name);
        q.ParamByName("place").SetAsString(where);
        q.ParamByName("comment").SetAsString(comment);
        q.ExecSQL();
    }

    void AddMovement(int number, int code, bool incoming, const std::string& quantity, const std::string& date,
                     const std::string& comment) const {
        // This insert builds its SQL as text. Quantity is spliced in bare, so it must read as an
        // SQL number such as "2.5". Date and comment go between single quotes, so they must hold
        // none.
        catalogue.Exec("INSERT INTO BALANSE (BS_code,R_code,BS_isinput,BS_ioquant,BS_date,BS_comment) VALUES (" +
                       std::to_string(number) + "," + std::to_string(code) + "," + (incoming ? "1" : "0") + "," +
                       quantity + ",'" + date + "','" + comment + "')");
    }

    // Runs the steps while open shows the form modally (its first showing); fails when it is not shown.
    void WhileShown(const ui::Form* form, const std::function<void()>& open, const std::function<void()>& steps) {
        bool ran = false;
        // The hook ignores other forms and any later showing of this one, so the steps run once
        // even if they reopen the form.
        onModal = [&](ui::Form& shown) {
            if (&shown != form || ran) return;
            ran = true;
            steps();
        };
        open();
        // The hook captures ran and the arguments by reference, so it is cleared before they go
        // out of scope. A modal shown afterwards would otherwise reach dead locals.
        onModal = nullptr;
        ASSERT_TRUE(ran);
    }

    // A 2 x 2 bitmap of one colour.
    static std::string SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
        std::string bmp = {'B', 'M'};
        // put appends the low bytes of v, least significant first: put(0x0102, 2) adds 0x02 and
        // then 0x01.
        auto put = [&](uint32_t v, int bytes) {
            for (int k = 0; k < bytes; ++k) bmp += static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        put(54 + 16, 4), put(0, 4), put(54, 4), put(40, 4), put(2, 4), put(2, 4), put(1, 2), put(24, 2);
        put(0, 4), put(16, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
        for (int row = 0; row < 2; ++row) {
            // Each pixel is written in blue, green, red order.
            for (int x = 0; x < 2; ++x) bmp += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
            bmp += std::string(2, '\0');  // rows are padded to 4 bytes
        }
        return bmp;
    }

    // The picture a picture control shows, null when it shows none.
    static QImage Shown(const ui::Image& image) {
        // The widget behind the control is taken to be a QLabel. A label without a pixmap gives a
        // null QImage.
        return static_cast<QLabel*>(ui::test::WidgetOf(image))->pixmap().toImage();
    }

    static QAbstractItemModel& Model(const ui::DBGrid& grid) {
        // The grid's widget is taken to be a QTableView, and the reference returned is to whatever
        // model that view holds at the time of the call.
        return *static_cast<QTableView*>(ui::test::WidgetOf(grid))->model();
    }
    static std::vector<std::string> Titles(const ui::DBGrid& grid) {
        std::vector<std::string> titles;
        QAbstractItemModel& m = Model(grid);
        for (int c = 0; c < m.columnCount(); ++c)
            titles.push_back(ui::detail::S(m.headerData(c, Qt::Horizontal).toString()));
        return titles;
    }
    static std::vector<std::vector<std::string>> Rows(const ui::DBGrid& grid) {
        std::vector<std::vector<std::string>> rows;
        QAbstractItemModel& m = Model(grid);
        for (int r = 0; r < m.rowCount(); ++r) {
            std::vector<std::string>& row = rows.emplace_back();
            // Cells are read row by row as their display text, so rows[r][c] is what the grid
            // shows at row r, column c.
            for (int c = 0; c < m.columnCount(); ++c) row.push_back(ui::detail::S(m.index(r, c).data().toString()));
        }
        return rows;
    }
    // The first column of every row.
    static std::vector<std::string> Column0(const ui::DBGrid& grid) {
        std::vector<std::string> codes;
        // at(0) throws std::out_of_range if the grid has rows but no columns.
        for (const auto& row : Rows(grid)) codes.push_back(row.at(0));
        return codes;
    }
};
