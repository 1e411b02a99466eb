#include "platform/windowhints/windowhints.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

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

xcb_connection_t *toolkitConnection()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return nullptr;
    return x11->connection();
}

// Whether the toolkit keeps `window` from its input, and so from its close requests, for
// the modal window shown last: every other window for one modal to the program, the
// windows below it for one modal to its own window.
bool blockedByModalWindow(QWindow *window)
{
    QWindow *modal = QGuiApplication::modalWindow();
    if (!modal || modal == window || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    return modal->modality() == Qt::ApplicationModal || window->isAncestorOf(modal, QWindow::IncludeTransients);
}

// The window manager asks a window to close with a WM_PROTOCOLS message carrying
// WM_DELETE_WINDOW, which the toolkit turns into a close event, except for a window that
// a modal window blocks: there it drops it. This filter sees the message first.
// Lives as long as the application it is installed in.
class BlockedCloseFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    BlockedCloseFilter(xcb_atom_t protocols, xcb_atom_t deleteWindow)
        : QObject(qApp)
        , m_protocols(protocols)
        , m_deleteWindow(deleteWindow)
    {
    }

    std::function<bool(QWidget *)> handler;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !handler)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow)
            return false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->internalWinId() == client->window && window->windowHandle()
                && blockedByModalWindow(window->windowHandle()))
                return handler(window);
        }
        return false;
    }

private:
    xcb_atom_t m_protocols;
    xcb_atom_t m_deleteWindow;
};

} // namespace

void RequestNoWindowButtons(QWidget *window)
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || !window)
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

void HearBlockedCloseRequests(std::function<bool(QWidget *blocked)> handler)
{
    constexpr char FilterName[] = "talvexBlockedCloseFilter";
    auto *filter = dynamic_cast<BlockedCloseFilter *>(
        qApp->findChild<QObject *>(QLatin1StringView(FilterName), Qt::FindDirectChildrenOnly));
    if (!filter) {
        xcb_connection_t *connection = toolkitConnection();
        if (!connection)
            return;
        const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
        if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
            return;
        filter = new BlockedCloseFilter(protocols, deleteWindow);
        filter->setObjectName(QLatin1StringView(FilterName));
        qApp->installNativeEventFilter(filter);
    }
    filter->handler = std::move(handler);
}

} // namespace talvex
