#pragma once

class QImage;

// The overlay's dealings with the X server, on Qt's own connection so that
// they stay in order with Qt's requests for the same window: whether a
// compositing manager blends translucent windows, and the window's shape for
// when none does. Without X (the offscreen platform) there is nothing to
// shape, and translucency is taken as given.
namespace compositor {

// Whether some client owns the _NET_WM_CM_S<screen> selection; true without X.
bool running();

// Whether the X server can shape windows, asked of it once; the first call
// without the SHAPE extension logs a warning. False without X.
bool canShape();

// Asks compositing managers for no shadow around `window`, in the one
// property that they read whatever their window type rules say.
void refuseShadow(unsigned long window);

// Maps and at once unmaps the hidden `window`, which must show nothing (an
// empty shape): compositing managers then know it as a mapped window before
// anything moves it.
void announce(unsigned long window);

// Limits what `window` shows to the set bits of `mask`, a 1-bit image in
// device pixels (QImage::createAlphaMask); a null image or one without a set
// bit leaves nothing visible.
void setShape(unsigned long window, const QImage &mask);

// Shows the whole window again.
void clearShape(unsigned long window);

} // namespace compositor
