#pragma once

#include "input/ShakePoll.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>

class QKeyEvent;
class Ringcast;

// Application-wide key filter (Ctrl starts the effect, Ctrl+Shift+S asks for
// the settings), and the holder of the shake poll's settings, which it hands
// to the poll's runner.
class GlobalKeyHandler : public QObject {
    Q_OBJECT

public:
    explicit GlobalKeyHandler(Ringcast *overlay);
    ~GlobalKeyHandler() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Test seam: the pointer's global position at a Ctrl press.
    void setPointerSource(std::function<QPoint()> source);

    // Hands the shake poll to `runner` for good, with the settings read
    // last; each later change goes there too. Without a runner nothing
    // watches for shakes.
    void setShakeRunner(std::unique_ptr<ShakeRunner> runner);
    // The shake settings read last.
    const ShakeSettings &shakeSettings() const { return shake; }

signals:
    void openSettings();

public slots:
    void reloadSettings();

private:
    bool keyPressed(const QKeyEvent *event);

    Ringcast *overlay;
    // The Ctrl trigger: false = armed (the next Ctrl press starts the effect),
    // true = held (Ctrl presses pass until a Ctrl release re-arms it).
    bool ctrlPressed = false;
    ShakeSettings shake;
    std::unique_ptr<ShakeRunner> shakeRunner;
    std::function<QPoint()> pointer;
};
