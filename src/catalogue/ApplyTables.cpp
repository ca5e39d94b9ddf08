/*
 * Runs a data window's connect step in order: the refusal check, then the alias given to each
 * dataset, then the window's own callback. Any failure in the last two goes to ConnectFailed,
 * which reports the alias and resets it.
 */
#include "catalogue/ApplyTables.h"

#include <algorithm>
#include <string>

#include "access/AccessControl.h"
#include "access/Services.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "settings/SettingsStore.h"

namespace catalogue {

namespace {

constexpr char ConnectCaption[] = "Ошибка подключения к базе данных";

}  // namespace

void ApplyTables(const ui::Form& owner, std::initializer_list<uint8_t> levels, ui::Control& workingArea,
                 std::initializer_list<db::DataSet*> dataSets, const std::function<void()>& connected) {
    // The call is refused only when nilbd reports true and the current AuthECode is listed in
    // levels; an empty levels list never refuses.
    if (StartFormServices::nilbd() && std::ranges::find(levels, AuthECode) != levels.end()) {
        ui::MessageBox(&owner, "Имя базы данных не задано или недостаточно прав.", ConnectCaption,
                       ui::MB_OK | ui::MB_ICONERROR);
        workingArea.Hide();
        return;
    }
    try {
        workingArea.Show();
        const std::string alias = SettingsStore::GetBDName();
        for (db::DataSet* data : dataSets) {
            // An open dataset refuses another alias.
            if (data->DatabaseName() != alias) data->Close();
            data->SetDatabaseName(alias);
        }
        if (connected) connected();
    } catch (...) {
        ConnectFailed(owner);
        workingArea.Hide();
    }
}

void ConnectFailed(const ui::Form& owner) {
    ui::MessageBox(&owner,
                   "Не удалось корректно подключиться и получить данные из базы данных \"" + SettingsStore::GetBDName() +
                       "\". Имя базы данных сброшено.",
                   ConnectCaption, ui::MB_OK | ui::MB_ICONERROR);
    // The reset comes after the box, so the message names the alias that failed.
    StartFormServices::ResetBDName();
}

}  // namespace catalogue
