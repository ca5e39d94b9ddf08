#pragma once
// Runs part of a test in a child process as an ordinary user, for cases that the permission bits
// decide: root passes every permission check, so under root (as the suite runs in CI) the child
// becomes "nobody". Give that user a way into the test's folder (its mode) before the call.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

struct OrdinaryUser {
    OrdinaryUser() {
        if (const passwd* nobody = getpwnam("nobody")) {
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
    }

    // Only root can give a file to another user.
    static bool CanArrangeOtherOwners() { return geteuid() == 0; }

    // The child's exit code: what `body` returned, or -1 when it could not drop root or died.
    int Run(const std::function<int()>& body) const {
        const pid_t pid = fork();
        if (pid == 0) {
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0))
                _exit(255);
            _exit(body());
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
        return WEXITSTATUS(status);
    }

    uid_t uid = 65534;
    gid_t gid = 65534;
};
