#pragma once
// The item information window over the test's catalogue, opened as the main window's button opens it.
#include <functional>

#include "CatalogueWindows.h"
#include "catalogue/searchinfo.h"
#include "shell/Launcher.h"

class InfoWindowFixture : public CatalogueWindows {
protected:
    // Opens the window and runs the steps while it is shown.
    void Open(const std::function<void()>& steps) {
        WhileShown(infoform, [] { StartForm->BitBtn2Click(); }, steps);
    }
};
