#include "SettingsStore.h"

#include <QFile>
#include <QStandardPaths>

namespace settings {

namespace {

// Qt decodes a @Variant(...) value from its binary form, and a damaged one
// can carry a count of billions: the allocation for it throws from inside
// QSettings, which does not survive that, and opening a store that has read
// the file before decodes it again. Quotes may split the marker.
bool holdsVariantForm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().replace('"', QByteArray()).contains("@Variant(");
}

} // namespace

// The folder as Qt's store finds it; Qt also reads the organization's file
// beside ours for keys that ours lacks.
Store::Store()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QLatin1Char('/') + QLatin1String(kOrganization);
    path = folder + QLatin1Char('/') + QLatin1String(kApplication) + QLatin1String(".conf");
    if (!holdsVariantForm(path) && !holdsVariantForm(folder + QLatin1String(".conf")))
        store.emplace(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
}

int Store::read(const IntKey &key, int fallback) const
{
    return store ? store->value(QLatin1String(key.name), fallback).toInt() : fallback;
}

bool Store::read(const BoolKey &key) const
{
    return store ? store->value(QLatin1String(key.name), key.defaultValue).toBool()
                 : key.defaultValue;
}

void Store::write(const IntKey &key, int value)
{
    if (store)
        store->setValue(QLatin1String(key.name), value);
}

void Store::write(const BoolKey &key, bool value)
{
    if (store)
        store->setValue(QLatin1String(key.name), value);
}

bool Store::commit()
{
    if (!store)
        return false;
    store->sync();
    return store->status() == QSettings::NoError;
}

} // namespace settings
