// The real modal loop and a real message box, driven by calls queued to the loop, as a user's
// clicks would be.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <functional>

#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/Watchdog.h"

namespace {

// Runs `act` with the active modal widget once one appears; fails and ends the loops when none does.
void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    // Each try is queued to the loop instead of polled in place, so the modal loop that the test's
    // next call starts can run and show its window between tries. With the default 200 the check
    // runs at most 201 times before it gives up.
    ui::Application::Queue([act = std::move(act), triesLeft]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The action runs inside the modal loop, before the call that opened the window has
            // returned; its clicks end that loop.
            act(modal);
        } else if (triesLeft == 0) {
            ADD_FAILURE() << "no modal window appeared";
            // Terminate ends the loops, so the ShowModal or MessageBox call under test returns and
            // the failure is reported rather than left waiting.
            ui::Application::Terminate();
        } else {
            // The remaining tries go to the next queued call; the moved `act` travels with it,
            // because the mutable lambda owns its copy.
            WhenModal(std::move(act), triesLeft - 1);
        }
    });
}

TEST(RealModalLoop, ReturnsTheResultOfTheButtonClicked) {
    Watchdog watchdog;
    ui::Form form;
    ui::Button cancel{form}, ok{form};
    cancel.SetModalResult(ui::mrCancel);
    ok.SetModalResult(ui::mrOk);
    // WhenModal only queues the check. The lambda runs later, inside the loop of ShowModal below,
    // while `form` and `ok` are still alive, so capturing them by reference holds.
    WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, ui::test::WidgetOf(form));
        ui::test::Click(ok);
    });
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    // Ending the loop with ok's result hides the form as well as returning mrOk.
    EXPECT_FALSE(ui::test::WidgetOf(form)->isVisible());
}

TEST(RealModalLoop, TitleBarCloseEndsItWithCancel) {
    Watchdog watchdog;
    ui::Form form;
    WhenModal([&](QWidget*) { ui::test::CloseByUser(form); });
    EXPECT_EQ(form.ShowModal(), ui::mrCancel);
}

TEST(RealMessageBox, ShowsTheTextsAndTheProgramsButtonCaptions) {
    Watchdog watchdog;
    ui::Form owner;
    owner.Show();
    QString text, title, yes, no;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->parentWidget(), ui::test::WidgetOf(owner));
        ASSERT_EQ(box->buttons().size(), 2);
        yes = box->buttons()[0]->text();
        no = box->buttons()[1]->text();
        // The second button is the one expected to give IDNO below; its caption is read into `no`
        // before the click closes the box.
        box->buttons()[1]->click();
    });
    // The text passed has a "\r\n" line break; the box is expected to show it as a single "\n".
    EXPECT_EQ(ui::MessageBox(&owner, "Сохранить?\r\nФайл", "Вопрос", ui::MB_YESNO | ui::MB_ICONQUESTION), ui::IDNO);
    EXPECT_EQ(text, ui::detail::Q("Сохранить?\nФайл"));
    EXPECT_EQ(title, ui::detail::Q("Вопрос"));
    EXPECT_EQ(yes, ui::detail::Q("Да"));
    EXPECT_EQ(no, ui::detail::Q("Нет"));
}

TEST(RealMessageBox, OkBoxAndTheDefaultErrorBox) {
    Watchdog watchdog;
    // The title set here is the one the error box must carry, checked on the last line.
    ui::Application::SetTitle("VELMOR 1.1");
    QString ok, title;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->buttons().size(), 1);
        ok = box->buttons()[0]->text();
        title = box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->buttons()[0]->click();
    });
    // Guard runs the lambda, catches its exception, shows the one-button Critical box handled
    // above and returns false.
    EXPECT_FALSE(ui::Guard([] { throw std::runtime_error("failure"); }));
    EXPECT_EQ(ok, ui::detail::Q("ОК"));
    EXPECT_EQ(title, ui::detail::Q("VELMOR 1.1"));
}

TEST(RealMessageBox, TerminateClosesAnOpenBox) {
    Watchdog watchdog;
    // Terminate while the box is open ends its loop; an OK/Cancel box ended that way reports
    // IDCANCEL.
    WhenModal([](QWidget*) { ui::Application::Terminate(); });
    EXPECT_EQ(ui::MessageBox(nullptr, "x", "y", ui::MB_OKCANCEL), ui::IDCANCEL);
}

}  // namespace
