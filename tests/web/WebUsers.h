#pragma once
// Web users at each access level: the system password under access type 2, and under access type 3
// domain accounts checked by a recording logon in place of PAM (the domain carries the "^" marker).
#include <string>

#include "access/AccessControl.h"
#include "platform/auth/Logon.h"

struct WebUser {
    std::string name, password;
    bool withAuth = false;
};

class WebUsers {
public:
    ~WebUsers() { auth::SetLogonCheckSeam({}); }

    void PasswordOnly() { AccessControl::SetAccessType(2); }
    // The initial system password of a new settings file.
    WebUser SystemPassword() const { return {"", "velmor", true}; }

    void DomainLogins() {
        auth::SetLogonCheckSeam([](const std::string&, const std::string&, const std::string& password) {
            return password == "pw";
        });
        AccessControl::SetWinAuthDomain("^");
        AccessControl::SetWinAuthUsers(1, "reader\r\n");
        AccessControl::SetWinAuthUsers(2, "writer\r\n");
        AccessControl::SetWinAuthUsers(3, "admin\r\n");
        AccessControl::SetAccessType(3);
    }
    WebUser Level(int level) const {
        static const char* names[] = {"", "reader", "writer", "admin"};
        return {names[level], "pw", true};
    }
    // Accepted by the domain, named in no list.
    WebUser Unlisted() const { return {"stranger", "pw", true}; }
};
