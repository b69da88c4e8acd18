#pragma once

#include <optional>

// "ringcast --locate": asks the copy that holds this display's claim to play
// at the pointer, with a client message to the claim's window. Nothing of Qt
// here, so that the command can ask before (or without) loading it.
namespace locate {

// The selection of the running copy's display claim (x11/DisplayClaim.h),
// one for all the display's screens; the name that copies on screen 0 have
// always claimed.
inline constexpr char kClaimSelection[] = "_RINGCAST_S0";

// The type of the client message that asks for a play.
inline constexpr char kRequestType[] = "_RINGCAST_LOCATE";
// The message's data: the pointer's X pixels and X screen number, then a
// mark that a request carries and other clients' messages of the type hardly.
enum RequestField { kFieldX = 0, kFieldY = 1, kFieldScreen = 2, kFieldMark = 3, kFieldZero = 4 };
inline constexpr unsigned kRequestMark = 0x52434c31; // "RCL1"

struct Pointer {
    int x = 0;
    int y = 0;
    int screen = 0;        // the X screen the pointer is on
    int defaultScreen = 0; // the display's default, where the claim is
};

struct Request {
    enum class Outcome {
        Delivered, // the running copy has been asked
        NoCopy,    // no copy holds the claim: `pointer` says where to play
        NoX,       // no X display to ask
    };
    Outcome outcome = Outcome::NoX;
    std::optional<Pointer> pointer;
};

// On a connection of its own, gone when it returns: two round trips.
Request request();

} // namespace locate
