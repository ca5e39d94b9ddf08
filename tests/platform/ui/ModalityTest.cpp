// Modal windows and boxes belong to the window they block: transient for it, centred over it, with
// nothing in their title bar that could hide them alone, and brought back when the blocked window
// is activated. Driven through the real modal loops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include <functional>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/Watchdog.h"

namespace {

// Runs `act` with the modal window once it is up; fails and ends every loop when none comes.
void WhenModal(std::function<void(QWidget*)> act, QWidget* besides = nullptr, int turns = 300) {
    // Each empty turn queues itself again with one turn fewer, so at most turns+1 checks run, one
    // per pass of the application queue. Terminate stops the modal loop under test from waiting
    // forever.
    ui::Application::Queue([act = std::move(act), besides, turns]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        // The besides argument lets a nested wait skip the modal window already up and catch only
        // the one opened from it.
        if (modal && modal != besides) {
            act(modal);
        } else if (turns == 0) {
            ADD_FAILURE() << "no modal window appeared";
            ui::Application::Terminate();
        } else {
            WhenModal(std::move(act), besides, turns - 1);
        }
    });
}

// A single-border main window at 40,30 with a 400 by 300 client area, shown and activated so that
// the modal windows have a window to belong to.
struct MainWindow : ui::Form {
    MainWindow() {
        SetBorderStyle(ui::BorderStyle::Single);
        SetBorderIcons(true, false);
        SetClientSize(400, 300);
        SetBounds(40, 30, Width(), Height());
        Show();
        ui::test::Activate(*this);
    }
};

QWidget* W(const ui::Form& form) { return ui::test::WidgetOf(form); }

TEST(ModalForm, IsTheDialogOfTheWindowItBlocksForAsLongAsItIsModal) {
    Watchdog watchdog;
    MainWindow main;
    ui::Form entry, nested;
    entry.SetBorderStyle(ui::BorderStyle::Sizeable);  // minimise and maximise when shown alone
    nested.SetBorderStyle(ui::BorderStyle::Dialog);
    ui::Button open{entry};
    open.OnClick = [&] { nested.ShowModal(); };
    QWindow* entryParent = nullptr;
    QWindow* nestedParent = nullptr;
    Qt::WindowFlags modalFlags;
    // This queued check runs inside entry.ShowModal below. It reads entry's parent and flags, arms
    // a second wait that skips entry, and clicks open, which blocks in nested's loop until the
    // inner check closes nested. Only then is entry closed.
    WhenModal([&](QWidget* modal) {
        entryParent = modal->windowHandle()->transientParent();
        modalFlags = modal->windowFlags();
        WhenModal(
            [&](QWidget* inner) {
                nestedParent = inner->windowHandle()->transientParent();
                nested.Close();
            },
            modal);
        ui::test::Click(open);
        entry.Close();
    });
    entry.ShowModal();
    EXPECT_EQ(entryParent, W(main)->windowHandle());
    EXPECT_EQ(nestedParent, W(entry)->windowHandle()) << "a dialog opened from a modal window belongs to it";
    // WindowType_Mask separates the window type from the hint bits, so the dialog type is checked
    // apart from the title bar buttons.
    EXPECT_EQ(modalFlags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(modalFlags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(modalFlags & Qt::WindowCloseButtonHint);

    // Once its modal loop has ended, showing entry without modality must give back the Sizeable
    // window set above.
    entry.Show();
    const Qt::WindowFlags shownFlags = W(entry)->windowFlags();
    EXPECT_EQ(shownFlags & Qt::WindowType_Mask, Qt::Window) << "shown as a window of its own again";
    EXPECT_TRUE(shownFlags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(W(entry)->windowHandle()->transientParent(), nullptr);
}

TEST(ModalForm, AMinimisedModalWindowComesBackWhenTheWindowItBlocksIsActivated) {
    Watchdog watchdog;
    MainWindow main;
    ui::Form dialog;
    dialog.SetBorderStyle(ui::BorderStyle::Dialog);
    bool minimised = false, back = false, active = false;
    WhenModal([&](QWidget* modal) {
        // Minimising and activating main both happen inside the modal loop, so the state read
        // right after Activate is the form's response to that activation.
        modal->showMinimized();
        minimised = modal->isMinimized();
        ui::test::Activate(main);
        back = !modal->isMinimized() && modal->isVisible();
        active = modal->isActiveWindow();
        dialog.Close();
    });
    dialog.ShowModal();
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(back);
    EXPECT_TRUE(active);
}

TEST(MessageBox, BelongsToItsOwnerOrWhileTheOwnerIsHiddenToTheWindowTheUserSees) {
    Watchdog watchdog;
    MainWindow main;
    ui::Form hiddenOwner;
    struct Seen {
        QWidget* parent = nullptr;
        QPoint centre;
    };
    // The wait is armed before MessageBox is called because MessageBox only returns after its own
    // loop, which the check ends with done(0).
    const auto boxOver = [](const ui::Form* owner) {
        Seen seen;
        WhenModal([&](QWidget* modal) {
            seen.parent = modal->parentWidget();
            seen.centre = modal->frameGeometry().center();
            static_cast<QMessageBox*>(modal)->done(0);
        });
        ui::MessageBox(owner, "При попытке запуска веб-сервера возникли ошибки.", "Ошибка", ui::MB_OK | ui::MB_ICONERROR);
        return seen;
    };
    const QPoint mainCentre = W(main)->frameGeometry().center();
    // The three owners are the shown main window, a form that was never shown, and none. Each
    // time, the box must have main as its parent and be centred on it within 2 pixels.
    for (const ui::Form* owner : {static_cast<const ui::Form*>(&main), static_cast<const ui::Form*>(&hiddenOwner),
                                  static_cast<const ui::Form*>(nullptr)}) {
        const Seen seen = boxOver(owner);
        EXPECT_EQ(seen.parent, W(main)) << (owner == &main ? "its owner" : owner ? "hidden owner" : "no owner");
        EXPECT_NEAR(seen.centre.x(), mainCentre.x(), 2);
        EXPECT_NEAR(seen.centre.y(), mainCentre.y(), 2);
    }
}

}  // namespace
