#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The key=value lines of the settings file's [General] section, as text.
inline QMap<QString, QString> generalKeys(const QByteArray &iniText)
{
    QMap<QString, QString> keys;
    bool inGeneral = false;
    for (const QByteArray &raw : iniText.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inGeneral = line == QLatin1String("[General]");
        else if (inGeneral && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The file an OK writes when the dialog shows the defaults.
inline QMap<QString, QString> defaultKeys()
{
    return {{"maxRadius", "100"},        {"animationSpeed", "2"},   {"colorMode", "1"},
            {"sizeMultiplierPercent", "150"}, {"enableAnimation", "true"}, {"enableShake", "true"},
            {"shakeDistance", "80"},     {"shakeWindowMs", "700"},  {"shakeAlternations", "3"},
            {"hotkey", "Ctrl+Alt+M"},    {"enableDoubleCtrl", "false"},
            {"ignoreShakeWhileDragging", "true"}, {"ignoreShakeInFullScreen", "true"},
            // The viewers, as Qt's store writes a list.
            {"shakeExcludedPrograms",
             "xfreerdp, org.remmina.Remmina, TigerVNC Viewer, Vncviewer, Vinagre, krdc, Remote-viewer, "
             "Virt-viewer, Virt-manager, x2goclient, VirtualBox Machine, nxplayer.bin"},

            {"effect", "0"}, {"contrastOutline", "true"}, {"followPointer", "true"}, {"reducedMotion", "0"}};
}
