#pragma once

#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QString>

#include <memory>

// The real binary started on the current display and listening: "Ringcast
// started" comes before the listener's grab is in place, so Ctrl+Alt+M is
// pressed until the program answers with a line containing `answer`.
std::unique_ptr<testsupport::RingcastProcess> startListening(xsupport::XConnection &x,
                                                             const QString &answer,
                                                             const QStringList &env = {});

// Presses and releases Ctrl+Alt+M once.
void pressHotkey(xsupport::XConnection &x);

// Waits until the overlay is hidden and the last animation line of
// `process` is "Animation finished".
bool waitForLastFinish(xsupport::XConnection &x, testsupport::RingcastProcess &process, int timeoutMs);
