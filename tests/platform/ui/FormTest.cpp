/*
 * Checks how a form behaves as its user and the program see it: which form becomes the
 * application's main form, when the show handler runs, and how exceptions in handlers become
 * recorded error boxes with the form still going on. It also covers how ShowModal runs a scripted
 * modal loop until a close goes through, and how close queries and close actions decide whether a
 * form hides or the program ends. The last checks map sizes, positions and activation onto the
 * shown window. Forms are locals of each test, so the main form is null again when a test ends.
 */
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <QScreen>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"

namespace {

// The assertion at the start needs every form of earlier tests to be gone. Both forms die at the
// closing brace, so the last check shows that destroying the main form clears it.
TEST(Form, FirstFormCreatedIsTheMainForm) {
    ASSERT_EQ(ui::Application::MainForm(), nullptr);
    {
        ui::Form first, second;
        EXPECT_EQ(ui::Application::MainForm(), &first);
    }
    EXPECT_EQ(ui::Application::MainForm(), nullptr);
}

TEST(Form, ShowHandlerRunsBeforeTheFormIsVisible) {
    ui::Form form;
    // It starts true so that a handler that never ran fails the check below.
    bool visibleDuringShow = true;
    int shows = 0;
    form.OnShow = [&] {
        ++shows;
        visibleDuringShow = ui::test::WidgetOf(form)->isVisible();
    };
    form.Show();
    form.Show();
    EXPECT_FALSE(visibleDuringShow);
    EXPECT_EQ(shows, 1) << "showing a shown form does not show it again";
    EXPECT_TRUE(ui::test::WidgetOf(form)->isVisible());
    form.Hide();
    // Hide ends the shown state, so this Show runs the handler again and makes the count 2.
    form.Show();
    EXPECT_EQ(shows, 2);
}

TEST(Form, ExceptionInTheShowHandlerGoesToTheErrorBoxAndTheFormShowsAnyway) {
    ui::Application::SetTitle("VELMOR 1.1");
    // The recorder takes each message box in place of showing it; the caption is the title set
    // just before and the text is the exception's what().
    ui::test::DialogRecorder boxes;
    ui::Form form;
    form.OnShow = [] { throw std::runtime_error("'x' is not a valid integer value"); };
    form.Show();
    EXPECT_TRUE(form.Visible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "VELMOR 1.1");
    EXPECT_EQ(boxes.boxes[0].text, "'x' is not a valid integer value");
}

TEST(Form, ModalShowReturnsTheModalResultOfTheButton) {
    ui::Form form;
    ui::Button ok{form};
    ok.SetModalResult(ui::mrOk);
    int resultSeenByClick = -1;
    ok.OnClick = [&] { resultSeenByClick = form.ModalResult(); };
    bool modalDuringScript = false;
    // The script runs once the form is in its modal loop, and it is the form being shown.
    ui::test::ModalScript script([&](ui::Form& shown) {
        EXPECT_EQ(&shown, &form);
        modalDuringScript = shown.Modal() && ui::test::WidgetOf(shown)->isVisible();
        // Clicking a button whose modal result is mrOk ends the loop; the click handler already
        // reads mrOk from the form.
        ui::test::Click(ok);
    });
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    EXPECT_EQ(resultSeenByClick, ui::mrOk) << "the button sets the modal result before its click handler";
    EXPECT_TRUE(modalDuringScript);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.Modal());
}

TEST(Form, CloseQueryMayRefuseAndTheModalLoopWaitsForTheNextClose) {
    ui::Form form;
    int queries = 0;
    // The first query refuses (queries 1), the second allows (queries 2), so the user's close
    // takes two modal rounds.
    form.OnCloseQuery = [&](bool& canClose) { canClose = ++queries > 1; };
    std::vector<ui::CloseAction> closes;
    form.OnClose = [&](ui::CloseAction& action) { closes.push_back(action); };
    int rounds = 0;
    ui::test::ModalScript script([&](ui::Form& shown) {
        ++rounds;
        ui::test::CloseByUser(shown);
    });
    EXPECT_EQ(form.ShowModal(), ui::mrCancel);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(queries, 2);
    // OnClose runs only for the accepted close, and on a modal form it is offered the Hide action.
    EXPECT_EQ(closes, (std::vector<ui::CloseAction>{ui::CloseAction::Hide}));
}

TEST(Form, ExceptionInTheCloseQueryOfAModalFormRefusesTheClose) {
    ui::test::DialogRecorder boxes;
    ui::Form form;
    bool fail = true;
    form.OnCloseQuery = [&](bool&) {
        if (fail) throw std::runtime_error("no");
    };
    int rounds = 0;
    ui::test::ModalScript script([&](ui::Form& shown) {
        // Only the first round's query throws; in the second it leaves canClose as the form passed
        // it, and the close goes on.
        fail = ++rounds == 1;
        shown.Close();
    });
    EXPECT_EQ(form.ShowModal(), ui::mrCancel);
    EXPECT_EQ(rounds, 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "no");
}

TEST(Form, CloseOfAShownFormAsksAndHides) {
    // Created first, it is the main form, so closing form below must not end the program.
    ui::Form main;
    ui::Form form;
    form.Show();
    bool allow = false;
    form.OnCloseQuery = [&](bool& canClose) { canClose = allow; };
    form.Close();
    EXPECT_TRUE(form.Visible());
    allow = true;
    // An accepted close whose action is set to None still leaves the form shown.
    form.OnClose = [](ui::CloseAction& action) { action = ui::CloseAction::None; };
    form.Close();
    EXPECT_TRUE(form.Visible());
    form.OnClose = nullptr;
    ui::test::CloseByUser(form);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(ui::Application::Terminated());
}

TEST(Form, ClosingTheMainFormEndsTheProgram) {
    ui::Form main;
    main.Show();
    main.Close();
    EXPECT_TRUE(ui::Application::Terminated());
}

TEST(Form, ShowModalOfAShownFormIsRefused) {
    ui::Form main;
    main.Show();
    EXPECT_THROW(main.ShowModal(), std::exception);
}

TEST(Form, ScriptThatNeverClosesIsAbandonedWithCancel) {
    ui::Form form;
    int rounds = 0;
    // SetAbandonHandler returns the handler it replaces, which is restored after the script is
    // gone.
    auto previous = ui::test::SetAbandonHandler([&](ui::Form&) { rounds = -rounds; });
    {
        ui::test::ModalScript script([&](ui::Form&) { ++rounds; });
        EXPECT_EQ(form.ShowModal(), ui::mrCancel);
    }
    ui::test::SetAbandonHandler(previous);
    // The script bumps rounds on each round and never closes; after 100 rounds the handler runs
    // once and turns 100 into -100.
    EXPECT_EQ(rounds, -100);
}

TEST(Form, SizesAndPosition) {
    ui::Form form;
    form.SetBorderStyle(ui::BorderStyle::Single);
    form.SetBorderIcons(true, false);
    form.SetPosition(ui::Position::ScreenCenter);
    form.SetClientSize(446, 408);
    EXPECT_EQ(form.ClientWidth(), 446);
    EXPECT_EQ(form.ClientHeight(), 408);
    form.Show();
    ui::Application::ProcessMessages();
    const QRect screen = ui::test::WidgetOf(form)->screen()->availableGeometry();
    // Width/2 and Height/2 are integer halves, so the centre is allowed 2 pixels either way.
    EXPECT_NEAR(form.Left() + form.Width() / 2, screen.center().x(), 2);
    EXPECT_NEAR(form.Top() + form.Height() / 2, screen.center().y(), 2);
    const int top = form.Top();
    form.SetHeight(570);
    form.SetTop(top - 68);
    EXPECT_EQ(form.Height(), 570);
    EXPECT_EQ(form.Top(), top - 68);
    EXPECT_EQ(form.ClientWidth(), 446);
    // With a single border the widget's minimum and maximum sizes are equal, so the user cannot
    // resize it.
    EXPECT_EQ(ui::test::WidgetOf(form)->minimumSize(), ui::test::WidgetOf(form)->maximumSize())
        << "a single border is not resizable";
}

// A size given with the frame before the first show, when no frame is known yet, is the framed
// window's size once it is shown, with or without a menu bar.
TEST(Form, AnOuterSizeGivenBeforeTheFirstShowIsTheFramedWindowsSize) {
    for (const ui::BorderStyle border :
         {ui::BorderStyle::Sizeable, ui::BorderStyle::Single, ui::BorderStyle::Dialog, ui::BorderStyle::None}) {
        for (const bool withMenu : {false, true}) {
            SCOPED_TRACE(testing::Message() << "border " << static_cast<int>(border) << ", menu " << withMenu);
            ui::Form form;
            std::optional<ui::MainMenu> menu;
            if (withMenu) menu.emplace(form);
            form.SetBorderStyle(border);
            // With no frame known before the first show, 473 by 504 is taken as the outer size,
            // and Width and Height give it back unchanged.
            form.SetBounds(10, 20, 473, 504);
            EXPECT_EQ(form.Width(), 473);
            EXPECT_EQ(form.Height(), 504);
            form.Show();
            ui::Application::ProcessMessages();
            EXPECT_EQ(ui::test::WidgetOf(form)->frameGeometry().size(), QSize(473, 504));
            EXPECT_EQ(form.Width(), 473);
            EXPECT_EQ(form.Height(), 504);
        }
    }
}

TEST(Form, ActivationRunsTheActivateHandler) {
    ui::Form form;
    int activations = 0;
    form.OnActivate = [&] { ++activations; };
    form.Show();
    ui::test::Activate(form);
    // Activation may reach the handler more than once, so at least one run is checked.
    EXPECT_GE(activations, 1);
    EXPECT_TRUE(form.Active());
}

}  // namespace
