// The item information window's "Сохранить как...": the information sheet of the item shown.
#include <string>

#include "access/Services.h"
#include "access/domsett.h"
#include "access/login.h"
#include "catalogue/InfoSheet.h"
#include "catalogue/searchinfo.h"
#include "platform/Exception.h"
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"

// An empty name box means no item is shown, either before any lookup or after one that found
// nothing. The user is warned and no file is asked for.
void Tinfoform::N3Click() {
    if (Edit2.Text().empty()) {
        ui::MessageBox(this, "Отсутствует информация для сохранения. Необходимо выбрать существующий предмет.",
                       "Информация отсутствует", ui::MB_ICONWARNING);
        return;
    }
    // A cancelled dialog saves nothing.
    if (!SaveDialog1.Execute()) return;
    SaveRInfo(SaveDialog1.FileName());
}

void Tinfoform::SaveRInfo(const std::string& FileName) {
    // The three dialogs' controls as they stand now: the last login's name and the domain last shown.
    const std::string requester = catalogue::SheetRequester(StartFormServices::AccessTypeMarked(3),
                                                            formlogin->Edit1.Text(), domain->Label1.Caption());
    // Built from the boxes as displayed, so the sheet matches the screen even if the catalogue
    // changed since the lookup.
    const catalogue::InfoSheetItem item{
        .isEquipment = InfoIsEquipment,
        .code = Edit1.Text(),
        .name = Edit2.Text(),
        .formula = Edit3.Text(),
        .comment = Edit4.Text(),
        .yearQuant = Edit5.Text(),
        .currentQuant = Edit6.Text(),
        .dangerClass = Edit7.Text(),
        .storagePlace = Edit8.Text(),
        .placeName = Edit9.Text(),
        .location = Edit10.Text(),
    };
    // The current time is passed in for the sheet. A failed write throws with the system's reason,
    // and the success message is skipped.
    if (!os::WriteFileAtomic(FileName, catalogue::InfoSheet(item, requester, os::Now())))
        throw Exception("Cannot create file \"" + FileName + "\". " + os::LastErrorText());
    ui::MessageBox(this, "Информация успешно сохранена под именем `" + FileName + "`.", "Выполнено!",
                   ui::MB_ICONINFORMATION);
}
