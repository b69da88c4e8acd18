#include "SettingsRequests.h"

#include "GlobalKeyHandler.h"
#include "Ringcast.h"
#include "SettingsDialog.h"
#include "SettingsFileWatcher.h"

#include <QtDebug>

#include <utility>

InstanceDialog::InstanceDialog() = default;
InstanceDialog::~InstanceDialog() = default;

QDialog *InstanceDialog::refreshed()
{
    // The slot keeps its name in the dialog's meta-object; should it ever be
    // missing, a new dialog reads the store just as well.
    if (dialog && QMetaObject::invokeMethod(dialog.get(), "loadSettings", Qt::DirectConnection))
        return dialog.get();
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

SettingsRequestHandler::SettingsRequestHandler(InstanceDialog *dialog, std::function<void()> rereadOverlay,
                                               std::function<void()> rereadKeyHandler)
    : dialog(dialog), rereadOverlay(std::move(rereadOverlay)), rereadKeyHandler(std::move(rereadKeyHandler))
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
    rereadOverlay();
    rereadKeyHandler();
}

void connectSettingsRequests(GlobalKeyHandler *keyHandler, InstanceDialog *dialog, Ringcast *overlay,
                             SettingsFileWatcher *watcher)
{
    // Marked before the rereads: a save by someone else after this point
    // still counts as new.
    auto rereadOverlay = [overlay, watcher] {
        if (watcher)
            watcher->markSeen();
        overlay->loadSettings();
    };
    // Direct: the dialog runs inside the emission, on the GUI thread.
    QObject::connect(keyHandler, &GlobalKeyHandler::openSettings, keyHandler,
                     SettingsRequestHandler(dialog, rereadOverlay, [keyHandler] { keyHandler->reloadSettings(); }),
                     Qt::DirectConnection);
}

void connectSettingsFile(SettingsFileWatcher *watcher, Ringcast *overlay, GlobalKeyHandler *keyHandler)
{
    QObject::connect(watcher, &SettingsFileWatcher::changed, keyHandler, [overlay, keyHandler] {
        overlay->loadSettings();
        keyHandler->reloadSettings();
    });
}

int runStandaloneSettings()
{
    qDebug() << "Opening settings in standalone mode";
    SettingsDialog dialog;
    dialog.exec();
    return 0;
}
