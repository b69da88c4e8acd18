#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// Tells when the settings file has been saved, by this process or any other,
// or by hand. Built on inotify (QFileSystemWatcher): nothing runs while the
// file is left alone. Watches the file and its folder, or the nearest folder
// above that exists while the folder does not, since saves replace the file
// through a rename and may create its folder first. Should a watch be
// refused (the user's inotify watches used up), it warns once and looks at
// the file's status every kCheckMs instead, until the watches can be had.
class SettingsFileWatcher : public QObject {
    Q_OBJECT

public:
    explicit SettingsFileWatcher(const QString &filePath, QObject *parent = nullptr);

    // The delay from the first sign of a save to changed(): a save is a few
    // steps (lock, temporary file, rename, unlock) taken within milliseconds.
    static constexpr int kSettleMs = 200;
    static constexpr int kCheckMs = 2000;

    // Takes the file as it is now as seen: a save this process has acted on.
    void markSeen();

signals:
    // Once per save, kSettleMs after it began, if the file is not as last seen.
    void changed();

private:
    // What tells one version of the file from the next: any write, rename or
    // removal changes it.
    struct Stamp {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp &other) const;
    };
    Stamp stamp() const;
    void arm();
    void checkWhileUnwatched(bool unwatched);
    void check();
    void somethingMoved();
    void settle();

    QString filePath;
    QString folderPath;
    QFileSystemWatcher watcher;
    QTimer settleTimer;
    QTimer checkTimer; // runs only while a path cannot be watched
    Stamp seen;
};
