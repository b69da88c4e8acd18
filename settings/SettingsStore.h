#pragma once

#include <QSettings>
#include <QString>

#include <optional>

// The nine persistent settings: names, defaults and the ranges the dialog
// allows, in the order the dialog shows them. Every reader uses this table.
namespace settings {

inline constexpr char kOrganization[] = "Ringcast";
inline constexpr char kApplication[] = "Settings";

struct IntKey {
    const char *name;
    int defaultValue;
    int min;
    int max;
};

struct BoolKey {
    const char *name;
    bool defaultValue;
};

inline constexpr IntKey maxRadius{"maxRadius", 100, 10, 500};
inline constexpr IntKey animationSpeed{"animationSpeed", 2, 1, 20};
inline constexpr IntKey colorMode{"colorMode", 1, 0, 2};
inline constexpr IntKey sizeMultiplierPercent{"sizeMultiplierPercent", 150, 50, 300};
inline constexpr BoolKey enableAnimation{"enableAnimation", true};
inline constexpr BoolKey enableShake{"enableShake", true};
inline constexpr IntKey shakeDistance{"shakeDistance", 80, 10, 1000};
inline constexpr IntKey shakeWindowMs{"shakeWindowMs", 700, 100, 5000};
inline constexpr IntKey shakeAlternations{"shakeAlternations", 3, 1, 10};

// One open store for the length of one operation; the file is written when
// it goes out of scope. Values convert without validation: a stored text
// that is not a number reads as 0. A file holding a @Variant(...) value,
// which the program never writes, is not opened: it reads as absent, and a
// save fails.
class Store {
public:
    Store();

    int read(const IntKey &key) const { return read(key, key.defaultValue); }
    int read(const IntKey &key, int fallback) const;
    bool read(const BoolKey &key) const;

    void write(const IntKey &key, int value);
    void write(const BoolKey &key, bool value);

    // Flushes now and tells whether the file could be written.
    bool commit();
    QString fileName() const { return store ? store->fileName() : path; }

private:
    QString path;
    std::optional<QSettings> store;
};

} // namespace settings
