#include "platform/ui/Application.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/Internal.h"

namespace ui {
namespace {

// Password boxes mask every character with the bullet; Alt pressed and released alone puts the
// menu bar into keyboard mode, whose chosen entry shows.
class VelmorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    // The base style highlights a menu bar entry only while its menu is open; in keyboard mode the
    // entry chosen with the arrows is highlighted as well.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && (item->state & State_Selected) && widget && widget->hasFocus()) {
            QStyleOptionMenuItem chosen = *item;
            chosen.state |= State_Sunken;
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Focus cues as the system draws them: a window shown after a key, or before any input, draws the
// focus of its focused control at once; one shown by a click draws it once a key moves the focus.
class FocusCues : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (event->spontaneous()) fromKeyboard_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (event->spontaneous()) fromKeyboard_ = false;
            break;
        case QEvent::Show:
            if (watched->isWidgetType()) {
                auto* window = static_cast<QWidget*>(watched);
                if (window->isWindow() && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
                    window->setAttribute(Qt::WA_KeyboardFocusChange, fromKeyboard_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool fromKeyboard_ = true;
};

struct AppState {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QTranslator> qtTexts;
    std::mutex textLock;
    std::string title;
    std::string helpFile;
    Form* mainForm = nullptr;
    bool terminated = false;
    QEventLoop* mainLoop = nullptr;
    // Workers waiting in Synchronize; Terminate releases them, since the main thread may join them
    // while the program ends and must not wait on their calls in turn.
    std::mutex waitLock;
    std::condition_variable waitDone;
    std::atomic<bool> ending{false};
    std::vector<std::function<void()>*> modals;  // innermost last
};

AppState& State() {
    static AppState state;
    return state;
}

}  // namespace

void Application::Initialize(int& argc, char** argv) {
    AppState& s = State();
    if (s.app) return;
    s.app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks Russian whatever the user's locale, and so do Qt's own dialogs and menus.
    s.qtTexts = std::make_unique<QTranslator>();
    if (s.qtTexts->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(s.qtTexts.get());
    QApplication::setStyle(new VelmorStyle(QStyleFactory::create("Fusion")));
    // The windows name Windows fonts; these are the nearest faces we ship, the condensed ones first
    // because the captions are laid out for narrow fonts.
    const QStringList sans = {"DejaVu Sans Condensed", "DejaVu Sans"};
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma"}) QFont::insertSubstitutions(family, sans);
    QFont::insertSubstitutions("Bookman Old Style", {"DejaVu Serif Condensed", "DejaVu Serif"});
    QFont::insertSubstitution("Courier New", "DejaVu Sans Mono");
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    QApplication::setFont(font);
    detail::WatchBlockedWindows();
    s.app->installEventFilter(new FocusCues(s.app.get()));
}

void Application::Finalize() {
    State().app.reset();
    State().qtTexts.reset();
}

void Application::SetTitle(const std::string& title) {
    AppState& s = State();
    std::lock_guard lock(s.textLock);
    s.title = title;
}

std::string Application::Title() {
    AppState& s = State();
    std::lock_guard lock(s.textLock);
    return s.title;
}

void Application::SetHelpFile(const std::string& file) {
    AppState& s = State();
    std::lock_guard lock(s.textLock);
    s.helpFile = file;
}

std::string Application::HelpFile() {
    AppState& s = State();
    std::lock_guard lock(s.textLock);
    return s.helpFile;
}

void Application::SetIcon(std::string_view bmp) { QApplication::setWindowIcon(QIcon(detail::PixmapFrom(bmp, true))); }

Form* Application::MainForm() { return State().mainForm; }

void detail::SetMainForm(Form* form) { State().mainForm = form; }

void Application::Run() {
    AppState& s = State();
    if (s.terminated) return;
    if (s.mainForm) s.mainForm->Show();
    if (s.terminated) return;
    QEventLoop loop;
    s.mainLoop = &loop;
    loop.exec();
    s.mainLoop = nullptr;
}

void Application::Terminate() {
    AppState& s = State();
    s.terminated = true;
    {
        std::lock_guard lock(s.waitLock);
        s.ending = true;
    }
    s.waitDone.notify_all();
    std::vector<std::function<void()>*> open = s.modals;
    for (auto it = open.rbegin(); it != open.rend(); ++it) (**it)();
    if (s.mainLoop) s.mainLoop->exit(0);
}

bool Application::Terminated() { return State().terminated; }

void Application::Queue(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [call = std::move(call)] { Guard(call); }, Qt::QueuedConnection);
}

void Application::Synchronize(const std::function<void()>& call) {
    if (IsMainThread() || !QCoreApplication::instance()) {
        call();
        return;
    }
    AppState& s = State();
    struct Pending {
        std::function<void()> call;
        std::exception_ptr failure;
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->call = call;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending, &s] {
            {
                std::lock_guard lock(s.waitLock);
                if (pending->abandoned) return;
                pending->started = true;
            }
            std::exception_ptr failure;
            try {
                pending->call();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(s.waitLock);
                pending->failure = failure;
                pending->done = true;
            }
            s.waitDone.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(s.waitLock);
    // A call the main thread has begun is waited for: it may use the caller's locals.
    s.waitDone.wait(lock, [&] { return pending->done || (s.ending && !pending->started); });
    if (!pending->done) {
        // The program is ending: the call is dropped rather than run after its caller returned.
        pending->abandoned = true;
        return;
    }
    if (pending->failure) std::rethrow_exception(pending->failure);
}

bool Application::IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void Application::ProcessMessages() { QCoreApplication::processEvents(); }

void Application::ShowException(const std::string& message) {
    MessageBox(nullptr, message, Title(), MB_OK | MB_ICONERROR);
}

bool Guard(const std::function<void()>& handler) noexcept {
    try {
        if (handler) handler();
        return true;
    } catch (const std::exception& e) {
        Application::ShowException(e.what());
    } catch (...) {
        Application::ShowException("Unknown exception");
    }
    return false;
}

namespace detail {

ModalScope::ModalScope(std::function<void()> abort) : abort_(std::move(abort)) {
    State().modals.push_back(&abort_);
}

ModalScope::~ModalScope() {
    auto& modals = State().modals;
    modals.erase(std::remove(modals.begin(), modals.end(), &abort_), modals.end());
}

}  // namespace detail

namespace test {
void ResetTerminated() {
    State().terminated = false;
    State().ending = false;
}
}  // namespace test

}  // namespace ui
