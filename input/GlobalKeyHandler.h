#pragma once

#include <QObject>
#include <QPair>
#include <QPoint>
#include <QVector>

class QTimer;
class Ringcast;

// Application-wide key filter (Ctrl starts the effect, Ctrl+Shift+S asks for
// the settings) and the mouse-shake detector.
class GlobalKeyHandler : public QObject {
    Q_OBJECT

public:
    explicit GlobalKeyHandler(Ringcast *overlay);
    ~GlobalKeyHandler() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void openSettings();

public slots:
    void reloadSettings();

private slots:
    void checkMouseShake();

private:
    Ringcast *overlay;
    bool ctrlPressed = false;
    QPoint lastMousePos;
    QTimer *shakeTimer = nullptr;
    bool enableShake = true;
    int shakeDistance = 80;
    int shakeWindowMs = 700;
    int shakeAlternations = 3;
    QVector<QPair<qint64, int>> shakeHistory;
};
