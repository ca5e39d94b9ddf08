#pragma once
// The program's windows over a catalogue of the test's own, its alias in the settings, full access,
// and the table editor shown modally with a script of the test's own.
#include <QAbstractItemModel>
#include <QTableView>
#include <QToolButton>

#include <functional>
#include <string>

#include "access/AccessControl.h"
#include "maintenance/RawRunSQL.h"
#include "maintenance/fulleditor.h"
#include "platform/ui/QtAccess.h"
#include "shell/ProgramFixture.h"
#include "support/CatalogueDb.h"

class MaintenanceFixture : public ProgramFixture {
protected:
    explicit MaintenanceFixture(CatalogueDb::Content content = CatalogueDb::Empty) : db(content) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        SettingsStore::SetBDName(db.Alias());
        AuthECode = 3;
        Start();
        onModal = [this](ui::Form& form) {
            if (&form == fulledit && inEditor) inEditor();
            if (&form == RunSQL && inConsole) inConsole();
        };
    }

    // Shows the editor; the script waits out the re-check, then runs the test's steps in the editor.
    void InEditor(std::function<void()> steps) {
        inEditor = [steps = std::move(steps)] {
            ui::test::Advance(300);
            steps();
        };
        fulledit->ShowModal();
    }

    QAbstractItemModel* Grid() { return static_cast<QTableView*>(ui::test::WidgetOf(fulledit->DBGrid1))->model(); }
    std::string Cell(int row, int column) { return ui::detail::S(Grid()->index(row, column).data().toString()); }
    std::string Header(int column) {
        return ui::detail::S(Grid()->headerData(column, Qt::Horizontal).toString());
    }
    void Press(ui::DBNavigator::Button button) {
        ui::test::WidgetOf(fulledit->DBNavigator1)->findChildren<QToolButton*>()[static_cast<int>(button)]->click();
    }

    CatalogueDb db;
    std::function<void()> inEditor;
    std::function<void()> inConsole;
};
