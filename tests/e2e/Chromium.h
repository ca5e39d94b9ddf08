#pragma once
// Headless Chromium driven over its DevTools protocol through a pipe: the browser reads commands on its
// descriptor 3 and writes answers and events on descriptor 4, each message JSON text ended by a zero byte.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/RunningProgram.h"

extern char** environ;

// How long a browser test waits for the browser or the program before it counts as hung. Both start
// and work slowly beside a browser on a machine that runs many tests at once (the program once took 25 s
// to switch its server on under a sanitizer), so this is wider than the other tests' limit; a wait ends
// as soon as its event happens, so the width costs nothing on a quiet machine.
constexpr std::chrono::seconds BrowserHangLimit{120};

// Waits until done() holds; false only when it still fails after BrowserHangLimit.
template <class F>
bool BrowserEventually(F done) {
    return Eventually(done, BrowserHangLimit, std::chrono::milliseconds(40));
}

class Chromium {
public:
    // The system's browser, or empty when it is not installed.
    static std::string Program() {
        for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
            if (access(path, X_OK) == 0) return path;
        return {};
    }

    // A fresh profile in `profile`; every background service that could reach the network is off.
    Chromium(const std::string& program, const std::string& profile) {
        signal(SIGPIPE, SIG_IGN);  // a browser that has gone must not end the test
        int commands[2], answers[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, commands[0], 3);
        posix_spawn_file_actions_adddup2(&files, answers[1], 4);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {program,
                                         "--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile,
                                         "--remote-debugging-pipe",
                                         "about:blank"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
        close(commands[0]);
        close(answers[1]);
        commands_ = commands[1];
        answers_ = answers[0];
    }

    ~Chromium() {
        if (commands_ >= 0) close(commands_);
        if (answers_ >= 0) close(answers_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    // Sends a command and waits for its answer, skipping events; the answer holds "result" or "error".
    QJsonObject Call(const QString& method, const QJsonObject& params = {}, const QString& session = {}) {
        QJsonObject message{{"id", ++lastId_}, {"method", method}, {"params", params}};
        if (!session.isEmpty()) message["sessionId"] = session;
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = write(commands_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
            if (n <= 0) return Failure("the browser does not take commands");
            sent += n;
        }
        const auto deadline = Clock::now() + BrowserHangLimit;
        while (std::optional<QJsonObject> answer = Next(deadline))
            if (answer->value("id").toInt() == lastId_) return *answer;
        return Failure("the browser did not answer " + method);
    }

    // A new tab, attached so that its commands go by the returned session; empty on failure.
    QString OpenTab() {
        const QString target =
            Call("Target.createTarget", {{"url", "about:blank"}})["result"].toObject()["targetId"].toString();
        return Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})["result"]
            .toObject()["sessionId"]
            .toString();
    }

    void Navigate(const QString& tab, const std::string& url) {
        Call("Page.navigate", {{"url", QString::fromStdString(url)}}, tab);
    }

    // The value of a script in the tab's page (a promise is awaited); undefined while the page changes.
    QJsonValue Evaluate(const QString& tab, const std::string& script) {
        const QJsonObject answer = Call("Runtime.evaluate",
                                        {{"expression", QString::fromStdString(script)},
                                         {"returnByValue", true},
                                         {"awaitPromise", true}},
                                        tab);
        return answer["result"].toObject()["result"].toObject()["value"];
    }

    // Waits until the script yields true in the tab; false only after BrowserHangLimit.
    bool WaitFor(const QString& tab, const std::string& script) {
        return BrowserEventually([&] { return Evaluate(tab, script).toBool(); });
    }

    // The address of the document that a frame of the tab's page, asked to load `url`, shows (the
    // browser's error page where it refused); empty while the frame has no answer yet. A frame of the
    // page's own site lives in the page's frame tree, one of another site in a target of its own.
    std::string FrameShowing(const QString& tab, const std::string& url) {
        const QJsonArray children =
            Call("Page.getFrameTree", {}, tab)["result"].toObject()["frameTree"].toObject()["childFrames"].toArray();
        for (const QJsonValue& child : children) {
            const QJsonObject frame = child.toObject()["frame"].toObject();
            if (frame["url"].toString().toStdString() == url || frame["unreachableUrl"].toString().toStdString() == url)
                return frame["url"].toString().toStdString();
        }
        const QJsonArray targets = Call("Target.getTargets")["result"].toObject()["targetInfos"].toArray();
        for (const QJsonValue& t : targets) {
            const QJsonObject target = t.toObject();
            if (target["type"].toString() != "iframe" || target["url"].toString().toStdString() != url) continue;
            const QString frame = Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}})["result"]
                                      .toObject()["sessionId"]
                                      .toString();
            return Evaluate(frame, "document.readyState === 'complete' ? location.href : ''").toString().toStdString();
        }
        return {};
    }

private:
    static QJsonObject Failure(const QString& text) { return {{"error", QJsonObject{{"message", text}}}}; }

    // The next message, or nothing when the browser has gone or stays silent until the deadline.
    std::optional<QJsonObject> Next(Clock::time_point deadline) {
        for (;;) {
            if (const qsizetype end = pending_.indexOf('\0'); end >= 0) {
                const QJsonDocument doc = QJsonDocument::fromJson(pending_.left(end));
                pending_.remove(0, end + 1);
                return doc.object();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{answers_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(answers_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            pending_.append(chunk, n);
        }
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    int answers_ = -1;
    int lastId_ = 0;
    QByteArray pending_;
};
