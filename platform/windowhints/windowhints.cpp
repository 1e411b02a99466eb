#include "platform/windowhints/windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace talvex {
namespace {

// The Motif window manager hints: which fields count, then the functions and decorations
// the window asks for.
constexpr std::uint32_t MotifHintsFunctions = 1U << 0;
constexpr std::uint32_t MotifHintsDecorations = 1U << 1;
constexpr std::uint32_t MotifFunctionMove = 1U << 2;
constexpr std::uint32_t MotifDecorationBorder = 1U << 1;
constexpr std::uint32_t MotifDecorationTitle = 1U << 3;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

} // namespace

void RequestNoWindowButtons(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return;
    xcb_connection_t *connection = x11->connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t hints = atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE)
        return;
    // Moving stays allowed; closing, minimising, maximising and resizing are not asked for.
    const std::array<std::uint32_t, 5> motif = {MotifHintsFunctions | MotifHintsDecorations, MotifFunctionMove,
                                                MotifDecorationBorder | MotifDecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, hints, hints, 32, motif.size(), motif.data());
    xcb_flush(connection);
}

} // namespace talvex
