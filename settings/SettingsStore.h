#pragma once

#include "settings/IniText.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <climits>
#include <optional>

// The persistent settings, one constant each: name, default and the
// range the dialog allows, declared in the order the dialog shows them. Every
// reader and writer names its setting by one of these.
namespace settings {

inline constexpr char kOrganization[] = "Ringcast";
inline constexpr char kApplication[] = "Settings";

struct IntKey {
    const char *name;
    int defaultValue;
    int min; // the dialog's range
    int max;
    // What readBounded() lets through. A hand-edited file may hold anything;
    // these keep an animation finite, its radius arithmetic far from
    // overflow, and the shake's history bounded.
    int floor = INT_MIN;
    int ceiling = INT_MAX;
};

struct BoolKey {
    const char *name;
    bool defaultValue;
};

struct StringKey {
    const char *name;
    const char *defaultValue;
};

// A list of names, stored as Qt's store writes a string list. The default
// is its items joined by ", " (empty: none); a stored list, even an empty
// one, replaces it.
struct ListKey {
    const char *name;
    const char *defaultValue = "";
};

// The rings' styles, as `colorMode` stores them.
enum class ColorMode { White = 0, Red = 1, Rainbow = 2 };

inline constexpr IntKey maxRadius{"maxRadius", 100, 10, 500, 10, 500};
inline constexpr IntKey animationSpeed{"animationSpeed", 2, 1, 20, 1};
inline constexpr IntKey colorMode{"colorMode", int(ColorMode::Red), int(ColorMode::White),
                                  int(ColorMode::Rainbow)};
inline constexpr IntKey sizeMultiplierPercent{"sizeMultiplierPercent", 150, 50, 300, 50, 300};
inline constexpr BoolKey enableAnimation{"enableAnimation", true};
inline constexpr BoolKey enableShake{"enableShake", true};
inline constexpr IntKey shakeDistance{"shakeDistance", 80, 10, 1000};
inline constexpr IntKey shakeWindowMs{"shakeWindowMs", 700, 100, 5000, INT_MIN, 5000};
inline constexpr IntKey shakeAlternations{"shakeAlternations", 3, 1, 10};
// A key sequence in Qt's portable text; empty: no global hotkey.
inline constexpr StringKey hotkey{"hotkey", "Ctrl+Alt+M"};
inline constexpr BoolKey enableDoubleCtrl{"enableDoubleCtrl", false};
inline constexpr BoolKey ignoreShakeWhileDragging{"ignoreShakeWhileDragging", true};
inline constexpr BoolKey ignoreShakeInFullScreen{"ignoreShakeInFullScreen", true};
// WM_CLASS instance or class names of programs the shake leaves alone. By
// default the remote-desktop and virtual-machine viewers, whose users' own
// movements are meant for the machine on the other side; the names are the
// viewers' classes as X reports them.
inline constexpr ListKey shakeExcludedPrograms{
    "shakeExcludedPrograms",
    "xfreerdp, org.remmina.Remmina, TigerVNC Viewer, Vncviewer, Vinagre, krdc, Remote-viewer, Virt-viewer, "
    "Virt-manager, x2goclient, VirtualBox Machine, nxplayer.bin"};

// Double-tap Ctrl's window, ms. Absent, the desktop's double-click interval
// holds (its reader passes that as the fallback); no dialog row.
inline constexpr IntKey doubleCtrlWindowMs{"doubleCtrlWindowMs", 400, 100, 1000, 100, 1000};

// The effect as people who need it most can see it.
// 0: one at random, kept for 10 s; 1 Rings, 2 Burst, 3 Fountain.
inline constexpr IntKey effect{"effect", 0, 0, 3, 0, 3};
// A thin second tone along every ring and particle, against any background.
inline constexpr BoolKey contrastOutline{"contrastOutline", true};
// The effect's centre moves with the pointer while it plays.
inline constexpr BoolKey followPointer{"followPointer", true};
// A still ring instead of motion. 0: as the desktop says; 1: always; 2: never.
enum class ReducedMotion { Desktop = 0, Always = 1, Never = 2 };
inline constexpr IntKey reducedMotion{"reducedMotion", int(ReducedMotion::Desktop), int(ReducedMotion::Desktop),
                                      int(ReducedMotion::Never), int(ReducedMotion::Desktop),
                                      int(ReducedMotion::Never)};

// One look at the store for the length of one operation, in the file format
// and places of Qt's per-user store for organization "Ringcast" and
// application "Settings": the user's Ringcast/Settings.conf, then the
// organization's Ringcast.conf beside it, then the same two files under each
// system configuration folder; the first file that has a key gives it.
//
// Values convert as Qt converts them, without validation: a stored text that
// is not a number reads as 0. An encoded value (@Variant and the like), which
// the program never writes, reads as the reader's default. Files that are
// not regular files or larger than 1 MiB read as absent, with a warning.
//
// Writes go to the user's file only, rewriting just the lines of the keys
// written and keeping every other byte. Until saved they are seen by every
// store of the process, as with Qt's store; commit() saves them all, and a
// store that wrote saves them when it goes out of scope. A failed save drops
// them: the file stays the truth.
class Store {
public:
    Store();
    ~Store();
    Q_DISABLE_COPY(Store)

    int read(const IntKey &key) const { return read(key, key.defaultValue); }
    int read(const IntKey &key, int fallback) const;
    bool read(const BoolKey &key) const;
    // A hand-written list (commas outside quotes) reads as its items joined
    // by ", ", as the user wrote it, where Qt would give an empty text.
    QString read(const StringKey &key) const;
    QStringList read(const ListKey &key) const;
    // The value limited to the key's floor and ceiling.
    int readBounded(const IntKey &key) const { return readBounded(key, key.defaultValue); }
    int readBounded(const IntKey &key, int fallback) const;

    void write(const IntKey &key, int value);
    void write(const BoolKey &key, bool value);
    void write(const StringKey &key, const QString &value);
    void write(const ListKey &key, const QStringList &value);

    // Saves pending writes now and tells whether the file holds them. A save
    // waits for another process's lock for a few seconds at most (SaveLock).
    bool commit();
    // commit() on a thread of its own, while this thread's event loop goes
    // on (but for user input): timers fire and queued calls arrive while the
    // save waits for a lock or the disk. Returns once the save has ended.
    bool commitInBackground();
    // Makes the user's file exist, empty if there was none, so that every
    // setting keeps its default and the system files their say; a file that
    // exists is left as it is. Tells whether the file is there.
    bool create();
    QString fileName() const { return path; }
    // The user's file, which saves write, without reading any file.
    static QString userFile();

private:
    // A key's stored value; `usable` is false for an encoded one.
    struct Stored {
        QVariant value;
        bool usable = true;
    };
    // A file of the lookup, read at construction; keys are looked up in it
    // when first asked for.
    struct Source {
        QByteArray bytes;
        ini::Layout layout;
    };
    const Stored *find(const char *key) const;
    void set(const char *key, const QVariant &value, const QByteArray &text);

    QString path;
    QVector<Source> sources;                      // in lookup order
    bool utf8 = false; // values are UTF-8, as with Qt once any file starts with a byte order mark
    mutable QHash<QString, std::optional<Stored>> values; // looked up or written; empty: absent
    bool wrote = false; // since the last commit

};

} // namespace settings
