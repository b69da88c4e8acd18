#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QDBusVariant;
class QProcess;

namespace motion {

// KDE's answer in the text of a kdeglobals file: an AnimationDurationFactor
// of 0 (or less) in [KDE] asks for no animation; nothing when it says none.
std::optional<bool> kdeReduced(const QByteArray &kdeglobals);

} // namespace motion

// Whether the desktop asks for less motion: the desktop portal's
// org.freedesktop.appearance reduced-motion, GNOME's enable-animations,
// KDE's AnimationDurationFactor; any one asking means yes. Nothing waits:
// the portal is asked asynchronously once and followed by its change
// signal, GNOME's key is read by a gsettings process of its own and
// followed by a second one that monitors it, and kdeglobals, a small local
// file, is read at each question.
class MotionPreference : public QObject {
    Q_OBJECT

public:
    explicit MotionPreference(QObject *parent = nullptr);
    ~MotionPreference() override;

    bool reduced() const;

    // What the portal and GNOME said last (false before they answered).
    bool portalSaysReduced() const { return portal; }
    bool gnomeSaysReduced() const { return gnome; }

signals:
    // A source answered or changed its answer.
    void changed();

private slots:
    void onPortalChanged(const QString &space, const QString &key, const QDBusVariant &value);

private:
    void askPortal(const char *method);
    void takePortalValue(const QVariant &value);
    void askGnome();
    void takeGnomeLines(QProcess *from);

    bool portal = false;
    bool gnome = false;
    QProcess *gnomeRead = nullptr;
    QProcess *gnomeWatch = nullptr;
};
