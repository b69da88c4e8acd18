#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
class QSocketNotifier;

// ringcast's own connection to the Wayland display: the globals the overlay
// and the pointer probe need, read on the GUI thread through Qt's event
// loop. It is not Qt's connection: Qt may be on XWayland, or not started.
namespace wayland {

struct Output {
    wl_output *output = nullptr;
    uint32_t global = 0;
    int scale = 1;  // wl_output's integer scale: the buffers' scale there
    QString name;   // as the compositor names it ("HEADLESS-2"), where it says
    QSize pixels;   // the current mode, device pixels
    // Its part of the compositor's layout, logical pixels (xdg-output's;
    // empty where the compositor does not say).
    QRect layout;
    zxdg_output_v1 *xdgOutput = nullptr;
};

class Connection : public QObject {
    Q_OBJECT

public:
    // WAYLAND_DISPLAY's display, with a layer shell, shared memory and a seat;
    // null, and `why`, when it cannot be had or lacks one of them.
    // No Qt application is needed until startReading().
    static std::unique_ptr<Connection> open(QString *why);
    ~Connection() override;
    // Reads the compositor's events from Qt's event loop from now on.
    void startReading();

    wl_display *display() const { return wlDisplay; }
    wl_compositor *compositor() const { return wlCompositor; }
    wl_shm *shm() const { return wlShm; }
    zwlr_layer_shell_v1 *layerShell() const { return layers; }
    const std::vector<std::unique_ptr<Output>> &outputs() const { return outputList; }
    const Output *outputOf(wl_output *output) const;
    // The output whose part of the layout (logical pixels) holds `point`;
    // where outputs overlap (a compositor that gives no places), the one
    // where the pointer was found last. Null if none holds it.
    const Output *outputAt(QPoint point) const;
    // Told by the pointer probe.
    void setPointerOutput(const Output *output) { pointerOutput = output; }

    // The pointer's enter on one of our surfaces, surface-local logical
    // pixels; one watcher at a time (the probe), empty for none.
    using EnterWatch = std::function<void(wl_surface *, double x, double y)>;
    void watchEnter(EnterWatch watch) { enterWatch = std::move(watch); }

    // Sends what is queued; a full socket is left to the next flush.
    void flush();

signals:
    // The compositor has gone or closed the connection on an error.
    void broken();
    // `output` is about to be forgotten: the compositor no longer has it.
    void outputGone(const wayland::Output *output);

private:
    explicit Connection(wl_display *display);
    bool collectGlobals(QString *why);
    void describe(Output &output);
    void readEvents();
    void checkError();

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
    static void globalRemove(void *data, wl_registry *registry, uint32_t name);
    static void seatCapabilities(void *data, wl_seat *seat, uint32_t caps);
    static void pointerEnter(void *data, wl_pointer *pointer, uint32_t serial, wl_surface *surface, int32_t x,
                             int32_t y);

    wl_display *wlDisplay;
    wl_registry *registry = nullptr;
    wl_compositor *wlCompositor = nullptr;
    wl_shm *wlShm = nullptr;
    wl_seat *seat = nullptr;
    wl_pointer *pointer = nullptr;
    zwlr_layer_shell_v1 *layers = nullptr;
    zxdg_output_manager_v1 *xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> outputList;
    EnterWatch enterWatch;
    const Output *pointerOutput = nullptr;
    QSocketNotifier *notifier = nullptr;
    bool isBroken = false;
};

} // namespace wayland
