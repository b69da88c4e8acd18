#include "app/SettingsRequests.h"

#include "input/GlobalKeyHandler.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsFileWatcher.h"
#include "settings/SettingsStore.h"

#include <QtDebug>

#include <utility>

void SettingsParts::apply(const settings::Snapshot &snapshot)
{
    last = snapshot;
    for (const Take &take : parts)
        take(last);
}

void SettingsParts::reread()
{
    const settings::Store store;
    apply(settings::read(store, last));
}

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
    if (tryLook)
        QObject::connect(dialog.get(), &SettingsDialog::tryRequested, dialog.get(), tryLook);
    return dialog.get();
}

QDialog *InstanceDialog::current() const
{
    return dialog.get();
}

std::optional<settings::Snapshot> InstanceDialog::saved() const
{
    return dialog ? dialog->saved() : std::nullopt;
}

SettingsRequestHandler::SettingsRequestHandler(InstanceDialog *dialog, SettingsParts *parts,
                                               std::function<void()> beforeHandOver)
    : dialog(dialog), parts(parts), beforeHandOver(std::move(beforeHandOver))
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
    if (beforeHandOver)
        beforeHandOver();
    // exec() returns once OK's save has ended.
    if (const std::optional<settings::Snapshot> saved = dialog->saved())
        parts->apply(*saved);
    else
        parts->reread();
}

void connectSettingsRequests(GlobalKeyHandler *keyHandler, InstanceDialog *dialog, SettingsParts *parts,
                             SettingsFileWatcher *watcher)
{
    // Marked before the hand-over: a save by someone else after this point
    // still counts as new.
    std::function<void()> markSeen;
    if (watcher)
        markSeen = [watcher] { watcher->markSeen(); };
    // Direct: the dialog runs inside the emission, on the GUI thread.
    QObject::connect(keyHandler, &GlobalKeyHandler::openSettings, keyHandler,
                     SettingsRequestHandler(dialog, parts, markSeen), Qt::DirectConnection);
}

void connectSettingsFile(SettingsFileWatcher *watcher, SettingsParts *parts)
{
    QObject::connect(watcher, &SettingsFileWatcher::changed, watcher, [parts] { parts->reread(); });
}

int runStandaloneSettings(const TryLook &tryIt)
{
    qDebug() << "Opening settings in standalone mode";
    SettingsDialog dialog;
    if (tryIt)
        QObject::connect(&dialog, &SettingsDialog::tryRequested, &dialog, tryIt);
    dialog.exec();
    return 0;
}
