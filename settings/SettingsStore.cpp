#include "SettingsStore.h"

namespace settings {

Store::Store() : store(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication)) {}

int Store::read(const IntKey &key, int fallback) const
{
    return store.value(QLatin1String(key.name), fallback).toInt();
}

bool Store::read(const BoolKey &key) const
{
    return store.value(QLatin1String(key.name), key.defaultValue).toBool();
}

void Store::write(const IntKey &key, int value)
{
    store.setValue(QLatin1String(key.name), value);
}

void Store::write(const BoolKey &key, bool value)
{
    store.setValue(QLatin1String(key.name), value);
}

bool Store::commit()
{
    store.sync();
    return store.status() == QSettings::NoError;
}

} // namespace settings
