#include "SettingsRequests.h"

#include "GlobalKeyHandler.h"
#include "Ringcast.h"
#include "SettingsDialog.h"

#include <QtDebug>

#include <utility>

SettingsRequestHandler::SettingsRequestHandler(QDialog *dialog, std::function<void()> rereadOverlay,
                                               std::function<void()> rereadKeyHandler)
    : dialog(dialog), rereadOverlay(std::move(rereadOverlay)), rereadKeyHandler(std::move(rereadKeyHandler))
{
}

void SettingsRequestHandler::operator()() const
{
    // The key filter still sees keys typed into the open dialog; exec() on a
    // dialog already shown would nest a second modal run.
    if (dialog->isVisible())
        return;
    if (dialog->exec() != QDialog::Accepted)
        return;
    rereadOverlay();
    rereadKeyHandler();
}

void connectSettingsRequests(GlobalKeyHandler *keyHandler, QDialog *dialog, Ringcast *overlay)
{
    // With the overlay hidden the dialog is the only window; closing it must
    // not end the event loop of a program that runs in the background.
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    // Direct: the dialog runs inside the emission, on the GUI thread.
    QObject::connect(keyHandler, &GlobalKeyHandler::openSettings, keyHandler,
                     SettingsRequestHandler(
                         dialog, [overlay] { overlay->loadSettings(); },
                         [keyHandler] { keyHandler->reloadSettings(); }),
                     Qt::DirectConnection);
}

int runStandaloneSettings()
{
    qDebug() << "Opening settings in standalone mode";
    SettingsDialog dialog;
    dialog.exec();
    return 0;
}
