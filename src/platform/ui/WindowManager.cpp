/*
 * Asks the X11 window manager, over the xcb connection Qt already holds, which frame it will give
 * a window before that window is mapped. RequestFrame checks that the window exists and that the
 * root's _NET_SUPPORTED list holds _NET_REQUEST_FRAME_EXTENTS. It then sends that request to the
 * root and polls the window's _NET_FRAME_EXTENTS property for up to one second. Every xcb reply is
 * held in a Reply that frees it. A missing connection, a failed reply or an unsupported request
 * gives nullopt.
 */
#include "platform/ui/WindowManager.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace ui::detail {

namespace {

// xcb replies are allocated with malloc, so std::free releases them.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// With only_if_exists 0 the atom is created if missing; a failed reply gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// length counts 32-bit units, and the property is left in place; each call is one blocking round
// trip.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                         uint32_t length) {
    return {xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, length), nullptr), &std::free};
}

bool SupportedByManager(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    const auto supported = Property(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    // Only format 32 makes the value an array of atoms.
    if (!supported || supported->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    // The value length is in bytes, so dividing by 4 gives the atom count.
    const int count = xcb_get_property_value_length(supported.get()) / 4;
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

std::optional<QMargins> Extents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents) {
    const auto reply = Property(c, window, extents, XCB_ATOM_CARDINAL, 4);
    // Exactly four CARDINALs, 16 bytes, are accepted.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // left, right, top, bottom
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

}  // namespace

std::optional<QMargins> RequestFrame(const QWindow& window) {
    // qGuiApp is null before the application exists, and the X11 interface is null on any other
    // platform.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
    // The tree reply supplies the root of the window's screen; no reply means the id names no
    // window.
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr), &std::free);
    if (!tree) return std::nullopt;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    // Checked first, so a manager that does not know the request is never waited on.
    if (!SupportedByManager(c, tree->root, request)) return std::nullopt;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The substructure masks address the message to the window manager listening on the root.
    xcb_send_event(c, 0, tree->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // Without the flush the request could sit in the buffer while the loop polls.
    xcb_flush(c);
    // The window manager answers at once with the property; one that does not within a second is
    // left to frame the window as it maps it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Each poll is a blocking round trip followed by a 2 ms sleep, so the calling thread waits up
    // to about a second.
    for (;;) {
        if (std::optional<QMargins> frame = Extents(c, id, extents)) return frame;
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace ui::detail
