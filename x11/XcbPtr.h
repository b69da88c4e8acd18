#pragma once

#include <cstdlib>
#include <memory>

// An xcb reply, event or error, which xcb hands over to be freed with free().
struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, XcbFree>;
