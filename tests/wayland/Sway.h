#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <vector>

// A headless sway for the Wayland tests: private runtime folder, pixman
// rendering, outputs as asked, a virtual pointer so that the seat has one.
// sway refuses to run as root, so a root test runs it as nobody.
namespace wltest {

struct OutputLayout {
    QString name;  // HEADLESS-1, HEADLESS-2, ...
    QRect logical; // its place and size in the layout, logical pixels
    int scale = 1;
};

// A window filling one output that logs the clicks it gets.
class ClickLog {
public:
    explicit ClickLog(const QProcessEnvironment &env);
    ~ClickLog();
    bool waitShown(int timeoutMs);
    // Waits for a "click X Y" line; the window's position.
    bool waitClick(QPoint *at, int timeoutMs);
    QStringList lines();
    qint64 pid() const { return process.processId(); }
    // Drops the lines read so far: waitClick() waits for a new one.
    void forget();

private:
    QProcess process;
    QStringList seen;
};

class Sway {
public:
    explicit Sway(QVector<OutputLayout> outputs);
    ~Sway();

    // Whether sway, swaymsg and grim are installed.
    static bool installed();
    // Starts sway with the outputs and the pointer; false and `why` on failure.
    bool start(QString *why);

    // For a client of this sway: WAYLAND_DISPLAY, its runtime folder, no DISPLAY.
    QStringList clientEnv() const;
    QProcessEnvironment environment() const;
    const QVector<OutputLayout> &outputs() const { return places; }

    bool msg(const QStringList &args, QByteArray *reply = nullptr);
    bool setCursor(QPoint global);
    bool press();
    bool release();
    // One output's pixels as grim takes them (device pixels), null on failure.
    QImage screenshot(const QString &output);
    // A screenshot once two in a row agree: the cursor drawn where it was
    // last put.
    QImage settledScreenshot(const QString &output);
    // A click logger on `output`, shown; null on failure.
    std::unique_ptr<ClickLog> openClickLog(const QString &output);

private:
    bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr);
    QString config() const;

    QVector<OutputLayout> places;
    QTemporaryDir dir;
    QString runtime;
    QString display;
    QString ipc;
    QProcess sway;
    QProcess pointer;
};

// The centroid and bounding box of the pixels of `image` inside `area` that
// differ from `before` (a screenshot of the same output: the cursor is in
// both) by more than a little, but for those in `ignore`; false if none do.
bool changedPixels(const QImage &image, const QImage &before, const QRect &area, QPointF *centroid, QRect *box,
                   int *count = nullptr, const QRect &ignore = QRect());

// Two outputs side by side, the second at scale 2.
QVector<OutputLayout> twoOutputs();
// A started sway with `outputs`; null and `why` on failure.
std::unique_ptr<Sway> startSway(QVector<OutputLayout> outputs, QString *why);
// A shown click logger on each of the outputs, in their order; false and the
// output's name in `why` at the first that fails.
bool openClickLogs(Sway &sway, std::vector<std::unique_ptr<ClickLog>> *windows, QString *why);

} // namespace wltest

// In initTestCase: the test is skipped where sway is missing, failed on CI.
#define WLTEST_REQUIRE_SWAY()                                                                                          \
    do {                                                                                                               \
        if (!wltest::Sway::installed()) {                                                                              \
            if (qEnvironmentVariableIsSet("CI"))                                                                       \
                QFAIL("sway, swaymsg or grim missing");                                                                \
            QSKIP("sway, swaymsg or grim missing");                                                                    \
        }                                                                                                              \
    } while (false)
