#pragma once
// The web part of the main window: the request handler with its page table, the time stamp and the
// request log with its flush. It needs no window; the main window inherits it and wires the seams.
#include <functional>
#include <string>

#include "platform/http/HttpServer.h"
#include "web/LogBuffer.h"

class WebInterface {
public:
    // The request event of the main window's HTTP server; runs on the connection's thread.
    static void IdHTTPServer1CommandGet(http::RequestInfo& ARequestInfo, http::ResponseInfo& AResponseInfo);

    // Normalises a request parameter before a page converts, stores or shows it: a blank after every n
    // characters without a blank (counted on the raw text), quotes and grave accents as two grave
    // accents, carriage returns and tabs as blanks, line feeds and bytes 0x00-0x08 dropped. Pure.
    static std::string SafeWebChar(const std::string& s, int n);

    // Local time of day "HH:mm:ss.zz": regional time separator, milliseconds with at least two digits.
    static std::string TSTMP();

    // Request log lines waiting for the next flush; any thread may add.
    static LogBuffer WebLogBuffer;

    // The log flush (Timer2, every 60 s, main thread): creates velmor.log with its start line when it is
    // missing and appends the waiting lines; lines that cannot be written wait for the next flush.
    static void Timer2Timer();

    // The exit routine's flush: as Timer2Timer, but a failure shows nothing and ends nothing (the lines
    // that cannot be written are lost with the program).
    static void FlushAtExit();

    // Who shows the log creation failure box (caption "Ошибка", error icon, owned by the main window) and
    // runs the exit routine; the main window wires them. Until then the box goes to standard error.
    struct FailureSeam {
        std::function<void(const std::string& text)> ErrorBox;
        std::function<void()> AppCls;
    };
    static void SetFailureSeam(FailureSeam seam);

    // Arms the exit timer Timer3 on the main thread. Called from a request's thread: it must only queue
    // the arming to the main thread and return at once.
    static void SetExitTimerSeam(std::function<void()> armTimer3);

private:
    // The stop page's request: the seam has the main thread arm Timer3.
    static void RequestExitTimer();
};
