/*
 * Drives the new-password dialog through the shared program fixture. Each test shows formnewpass
 * modally, acts on it from the onModal hook while it is up, and then checks the stored digest, the
 * message boxes recorded in dialogs, and the edit box. An accepted text is stored as md5 of the
 * text plus a fixed suffix and clears the box. A text with a forbidden character changes nothing
 * and leaves the dialog open. Closing keeps the typed text and the unmask checkbox for the next
 * showing.
 */
#include "access/newpass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "access/AccessControl.h"
#include "shell/ProgramFixture.h"

namespace {

class PasswordDialog : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        WriteTemplate();
        Start();
    }

    // Shows the dialog; actions run while it is up. Returns the modal result it had set itself.
    int ShowNewPass(const std::function<void()>& actions) {
        int result = ui::mrNone;
        // The hook fires for every modal form, so any other form is ignored. The result is read
        // while the form is still showing.
        onModal = [&](ui::Form& form) {
            if (&form != formnewpass) return;
            actions();
            result = form.ModalResult();
        };
        formnewpass->ShowModal();
        // The hook captures actions and result by reference, and both die when this function
        // returns, so it must not stay installed.
        onModal = nullptr;
        return result;
    }

    static std::string StoredDigest() { return SettingsStore::ReadCf(SettingsStore::SysPasswordHash); }
};

TEST_F(PasswordDialog, AcceptedPasswordIsStoredAsItsSaltedDigestAndTheBoxCleared) {
    struct Case {
        std::string typed;
        std::string password;  // as stored
    };
    // 260 typed characters are cut to 255 by the box, so both the stored digest and the reported
    // length use 255.
    const Case cases[] = {
        {"", ""},
        {"  пароль 1 ", "  пароль 1 "},
        {std::string(260, 'k'), std::string(255, 'k')},  // the box takes 255 characters
    };
    for (const Case& c : cases) {
        dialogs.boxes.clear();
        const int result = ShowNewPass([&] {
            EXPECT_TRUE(formnewpass->Edit2.Focused()) << "the show puts the focus into the box";
            ui::test::TypeText(formnewpass->Edit2, c.typed);
            ui::test::Click(formnewpass->Button1);
        });
        EXPECT_NE(result, ui::mrNone) << "the dialog closes";
        // For the empty password this is the digest of the suffix alone.
        EXPECT_EQ(StoredDigest(), AccessControl::md5(c.password + "KOTBUN58"));
        EXPECT_TRUE(AccessControl::CheckSysPassword(c.password));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const ui::test::Box& box = dialogs.boxes[0];
        // The reported length is the byte count of the stored text, for example 255 for the long
        // case.
        EXPECT_EQ(box.text, "Пароль успешно изменен (длина - " + std::to_string(c.password.size()) + " символов).");
        EXPECT_EQ(box.caption, "Смена пароля");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Information);
        EXPECT_EQ(box.owner, formnewpass);
        EXPECT_EQ(formnewpass->Edit2.Text(), "");
    }
}

TEST_F(PasswordDialog, PasswordWithAForbiddenCharacterIsRefusedAndKept) {
    const std::string before = StoredDigest();
    // Each text holds a character the dialog refuses: the mask character '\x95', a tab, or a
    // carriage-return/line-feed pair. SetText puts them in without typing.
    for (const std::string& text : {std::string("ab\x95"), std::string("a\tb"), std::string("\r\n")}) {
        dialogs.boxes.clear();
        const int result = ShowNewPass([&] {
            formnewpass->Edit2.SetText(text);
            ui::test::Click(formnewpass->Button1);
            EXPECT_EQ(formnewpass->Edit2.Text(), text);
        });
        // mrNone means the click did not set a modal result.
        EXPECT_EQ(result, ui::mrNone) << "the dialog stays open";
        EXPECT_EQ(StoredDigest(), before);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        const ui::test::Box& box = dialogs.boxes[0];
        EXPECT_EQ(box.text, "Пароль не был изменен. Введены недопустимые символы.");
        EXPECT_EQ(box.caption, "Смена пароля");
        EXPECT_EQ(box.icon, ui::test::BoxIcon::Error);
        EXPECT_EQ(box.owner, formnewpass);
    }
}

TEST_F(PasswordDialog, EnterAppliesThePassword) {
    ShowNewPass([&] {
        ui::test::TypeText(formnewpass->Edit2, "x1");
        ui::test::PressKey(formnewpass->Edit2, ui::VK_RETURN);
    });
    EXPECT_TRUE(AccessControl::CheckSysPassword("x1"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Пароль успешно изменен (длина - 2 символов).");
}

TEST_F(PasswordDialog, CloseStoresNothingAndKeepsTheTextAndTheMaskForTheNextShowing) {
    const std::string before = StoredDigest();
    // The box starts masked with a 24-high font. Unmasking through CheckBox1 removes the mask and
    // sets the height to 16.
    EXPECT_EQ(formnewpass->Edit2.PasswordChar(), '\x95');
    EXPECT_EQ(formnewpass->Edit2.FontHeight(), 24);
    ShowNewPass([&] {
        ui::test::TypeText(formnewpass->Edit2, "abc");
        ui::test::Click(formnewpass->CheckBox1);
        EXPECT_EQ(formnewpass->Edit2.PasswordChar(), 0);
        EXPECT_EQ(formnewpass->Edit2.FontHeight(), 16);
        ui::test::Click(formnewpass->Button2);
    });
    EXPECT_EQ(StoredDigest(), before);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The same form object is shown again, so the text, the checkbox and the mask set before
    // closing are still there.
    ShowNewPass([&] {
        EXPECT_EQ(formnewpass->Edit2.Text(), "abc");
        EXPECT_TRUE(formnewpass->CheckBox1.Checked());
        EXPECT_EQ(formnewpass->Edit2.PasswordChar(), 0);
        ui::test::Click(formnewpass->CheckBox1);
        EXPECT_EQ(formnewpass->Edit2.PasswordChar(), '\x95');
        EXPECT_EQ(formnewpass->Edit2.FontHeight(), 24);
    });
}

}  // namespace
