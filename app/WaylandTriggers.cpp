/*
 * Carries play requests that do not come through X: one start hands its request to the copy that
 * holds the display's address, and that copy turns socket requests and portal activations into
 * calls of one callback. The claim comes first, since the triggers take their socket from it.
 */
#include "app/WaylandTriggers.h"

#include "desktop/ShortcutPortal.h"
#include "locate/SessionRequest.h"
#include "session/Claim.h"
#include "session/RequestReceiver.h"

#include <QObject>
#include <QString>
#include <QtDebug>

#include <cstdlib>
#include <string>
#include <utility>

namespace waylandtriggers {

namespace {

constexpr char kNoAddress[] =
    "No runtime folder for the Wayland display's claim (XDG_RUNTIME_DIR): another copy may start beside this one, "
    "and \"ringcast --locate\" cannot reach it";
constexpr char kUnseenTriggers[] =
    "Wayland session: the mouse shake and double-tap Ctrl are seen only while the pointer is over X11 (XWayland) "
    "windows";

} // namespace

bool session()
{
    const char *display = std::getenv("WAYLAND_DISPLAY");
    // Set but empty counts as no session.
    return display && *display;
}

bool locateRunningCopy()
{
    if (!session())
        return false;
    const auto address = session::currentAddress();
    if (!address)
        return false;
    std::string failure;
    const session::Sent sent = session::sendLocate(*address, &failure);
    // Only a failed send is worth a warning; every outcome other than Delivered returns false.
    if (sent == session::Sent::Failed)
        qWarning("%s", failure.c_str());
    return sent == session::Sent::Delivered;
}

DisplayClaim::DisplayClaim()
{
    if (!session())
        return;
    // Without an address the claim stays null, so taken() is false and socket() is -1: the copy
    // still runs, but gets no receiver.
    if (const auto address = session::currentAddress())
        claim = std::make_unique<session::Claim>(*address);
    else
        qWarning() << kNoAddress;
}

DisplayClaim::~DisplayClaim() = default;

bool DisplayClaim::taken() const
{
    return claim && claim->outcome() == session::Claim::Outcome::Taken;
}

int DisplayClaim::socket() const
{
    return claim ? claim->socket() : -1;
}

// The lambdas call this->play because the parameter of that name has been moved from. Members are
// destroyed in reverse order, portal and context before the callback, so no connection is left
// that could call a destroyed one.
Triggers::Triggers(const DisplayClaim &claim, std::function<void()> play)
    : play(std::move(play)), context(std::make_unique<QObject>()), portal(std::make_unique<ShortcutPortal>())
{
    qWarning() << kUnseenTriggers;
    if (claim.socket() >= 0) {
        auto *receiver = new session::RequestReceiver(claim.socket(), context.get());
        QObject::connect(receiver, &session::RequestReceiver::locate, context.get(), [this] { this->play(); });
    }
    QObject::connect(portal.get(), &ShortcutPortal::activated, context.get(), [this] { this->play(); });
}

Triggers::~Triggers() = default;

void Triggers::setHotkey(const QString &hotkey)
{
    portal->bind(hotkey);
}

} // namespace waylandtriggers
