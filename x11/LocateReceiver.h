#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>

#include <cstdint>
#include <functional>

// The running copy's end of "ringcast --locate" (LocateRequest.h): takes the
// requests that reach the display claim's window on Qt's connection and
// calls `play` with the pointer they carry, on the GUI thread. Installed on
// the application while it lives.
class LocateReceiver : public QAbstractNativeEventFilter {
public:
    // `native`: X pixels on X screen `group`, in Qt's numbering.
    using Play = std::function<void(QPoint native, int group)>;

    LocateReceiver(uint32_t claimWindow, Play play);
    ~LocateReceiver() override;
    LocateReceiver(const LocateReceiver &) = delete;
    LocateReceiver &operator=(const LocateReceiver &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
    // The claim's window, after the claim has moved to a new one.
    void setWindow(uint32_t claimWindow) { window = claimWindow; }

private:
    uint32_t window;
    uint32_t requestType = 0;
    Play play;
};
