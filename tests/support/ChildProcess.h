#pragma once
// Runs part of a test in a child process: for what must not touch the test process (resource limits,
// namespaces, several programs at once) and for what may hang, which the child's alarm then ends.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Starts `body` in a child; its exit code is what `body` returned.
inline pid_t StartChild(const std::function<int()>& body, unsigned hangSeconds = 60) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(hangSeconds);
        _exit(body());
    }
    return pid;
}

// The child's exit code, or -1 when it died (a hang ended by its alarm included).
inline int WaitChild(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline int RunInChild(const std::function<int()>& body, unsigned hangSeconds = 60) {
    return WaitChild(StartChild(body, hangSeconds));
}
