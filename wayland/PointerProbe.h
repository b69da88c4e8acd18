#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace wayland {

class Connection;
class LayerSurface;
class ShmBuffer;
struct Output;

// Where the pointer is, which a Wayland client is told only when it enters
// one of its surfaces: a transparent surface that takes input over the whole
// of each output, whose wl_pointer.enter gives the output and the position
// there. The surfaces are gone before `found` is called, so the pointer's
// focus goes back to the window under it before anything else maps. While a
// button is held no enter comes: `found` gets null after the bound.
class PointerProbe : public QObject {
    Q_OBJECT

public:
    using Found = std::function<void(const Output *output, QPointF position)>;

    PointerProbe(Connection &connection, int boundMs, QObject *parent = nullptr);
    ~PointerProbe() override;

    // One search at a time; a search while one runs joins it.
    void find(Found found);
    bool searching() const { return bound.isActive(); }

private:
    struct Probe;
    void entered(const Output *output, QPointF position);
    void end();

    Connection &connection;
    std::vector<std::unique_ptr<Probe>> probes;
    std::vector<Found> waiting;
    QTimer bound;
};

} // namespace wayland
