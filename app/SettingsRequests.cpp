#include "app/SettingsRequests.h"

#include "hotkey/HotkeyListener.h"
#include "settings/SettingsFileWatcher.h"
#include "input/GlobalKeyHandler.h"
#include "overlay/Ringcast.h"
#include "settings/SettingsDialog.h"

#include <QtDebug>

#include <utility>

InstanceDialog::InstanceDialog() = default;
InstanceDialog::~InstanceDialog() = default;

QDialog *InstanceDialog::refreshed()
{
    if (dialog) {
        dialog->refill();
        return dialog.get();
    }
    dialog = std::make_unique<SettingsDialog>();
    // With the overlay hidden the dialog is the only window; closing it must
    // not end the event loop of a program that runs in the background.
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    return dialog.get();
}

QDialog *InstanceDialog::current() const
{
    return dialog.get();
}

SettingsRequestHandler::SettingsRequestHandler(InstanceDialog *dialog, std::function<void()> reread)
    : dialog(dialog), reread(std::move(reread))
{
}

void SettingsRequestHandler::operator()() const
{
    // The key filter still sees keys typed into the open dialog; exec() on a
    // dialog already shown would nest a second modal run.
    if (QDialog *open = dialog->current(); open && open->isVisible())
        return;
    if (dialog->refreshed()->exec() != QDialog::Accepted)
        return;
    reread();
}

void rereadSettings(Ringcast *overlay, GlobalKeyHandler *keyHandler, HotkeyListener *listener)
{
    overlay->loadSettings();
    keyHandler->reloadSettings();
    if (listener)
        listener->reloadSettings();
}

void connectSettingsRequests(GlobalKeyHandler *keyHandler, InstanceDialog *dialog, Ringcast *overlay,
                             SettingsFileWatcher *watcher, HotkeyListener *listener)
{
    // Marked before the rereads: a save by someone else after this point
    // still counts as new.
    auto reread = [overlay, keyHandler, watcher, listener] {
        if (watcher)
            watcher->markSeen();
        rereadSettings(overlay, keyHandler, listener);
    };
    // Direct: the dialog runs inside the emission, on the GUI thread.
    QObject::connect(keyHandler, &GlobalKeyHandler::openSettings, keyHandler,
                     SettingsRequestHandler(dialog, reread), Qt::DirectConnection);
}

void connectSettingsFile(SettingsFileWatcher *watcher, Ringcast *overlay, GlobalKeyHandler *keyHandler,
                         HotkeyListener *listener)
{
    QObject::connect(watcher, &SettingsFileWatcher::changed, keyHandler,
                     [overlay, keyHandler, listener] { rereadSettings(overlay, keyHandler, listener); });
}

int runStandaloneSettings()
{
    qDebug() << "Opening settings in standalone mode";
    SettingsDialog dialog;
    dialog.exec();
    return 0;
}
