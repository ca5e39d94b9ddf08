/*
 * Checks that os::SysErrorMessage, SysErrorMessageIn and LastErrorText give Russian text for errno
 * codes, compared byte for byte with code-page literals. ScopedEnv forces LC_ALL to C.UTF-8 so
 * that the user's locale cannot choose the language.
 */
#include "platform/os/Os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because setenv below may overwrite the text that
        // getenv's pointer refers to.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that was unset before is removed, not set to empty.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SysErrorMessage, SpeaksRussianInCyrillicWhateverTheUsersLocale) {
    ScopedEnv lang("LC_ALL", "C.UTF-8");
    struct Case {
        int code;
        const char* text;  // Windows-1251
    };
    for (const Case& c : {Case{EACCES, "Отказано в доступе"}, Case{ENOENT, "Нет такого файла или каталога"},
                          Case{EADDRINUSE, "Адрес уже используется"}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(os::SysErrorMessage(c.code), c.text);
    }
}

TEST(SysErrorMessage, FallsBackToTheUsersLocaleWhereTheLanguageIsNotInstalled) {
    ScopedEnv lang("LC_ALL", "C.UTF-8");
    // No such locale is installed, so the message comes from the user's locale, here C.UTF-8.
    EXPECT_EQ(os::SysErrorMessageIn("xx_XX.UTF-8", EACCES), "Permission denied");
    EXPECT_EQ(os::SysErrorMessageIn("ru_RU.UTF-8", EACCES), "Отказано в доступе");
}

TEST(SysErrorMessage, LeavesTheLastErrorAsTheFailedCallLeftIt) {
    os::SetLastError(EAGAIN);
    const std::string text = os::LastErrorText();
    EXPECT_EQ(text, "Ресурс временно недоступен");
    // Reading the text must not change the last error.
    EXPECT_EQ(os::GetLastError(), EAGAIN);
}

}  // namespace
