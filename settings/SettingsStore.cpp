/*
 * Looks settings up in a chain of configuration files and saves changes by rewriting the user's
 * file. A Store reads the files when built, converts a key's value when it is first asked for, and
 * caches the result. A write goes to that cache and to a list shared by the process's stores,
 * which a new store lays over what the files say. Committing empties the list for the path and
 * merges its lines into a fresh read of the file under a lock; the destructor does this if writes
 * are still pending.
 */
#include "settings/SettingsStore.h"

#include "settings/IniText.h"
#include "settings/SaveLock.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <thread>

namespace settings {

namespace {

// With a home folder of "/", Qt's folders begin "//". Only repeated slashes
// go: removing ".." as well would change a path through a symbolic link.
QString fileIn(const QString &folder, const char *name)
{
    // With a home of "/", "//.config/Ringcast" and "Settings" give
    // "/.config/Ringcast/Settings.conf".
    QString file = folder + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".conf");
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    return file.replace(repeated, QStringLiteral("/"));
}

// The files Qt's store reads, in the order it looks a key up: ours, then the
// organization's, in the user's folder and then in each system folder.
QStringList lookupFiles(const QString &userFile)
{
    QStringList system = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!system.isEmpty())
        system.removeFirst(); // the user's folder
    const QString org = QLatin1String(kOrganization);
    QStringList files{userFile,
                      fileIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                             kOrganization)};
    // Two loops, not one: with system folders A and B the order is A/Ringcast/Settings.conf,
    // B/Ringcast/Settings.conf, A/Ringcast.conf, B/Ringcast.conf.
    for (const QString &folder : system)
        files << fileIn(folder + QLatin1Char('/') + org, kApplication);
    for (const QString &folder : system)
        files << fileIn(folder, kOrganization);
    return files;
}

// One warning for each damaged file until it reads normally again.
void report(const QString &file, file::Problem problem)
{
    static QMutex mutex;
    static QHash<QString, file::Problem> reported;
    QMutexLocker lock(&mutex);
    // An absent file counts as normal, so one that is deleted and later comes back damaged is
    // warned about again.
    if (problem == file::Problem::None || problem == file::Problem::Absent) {
        reported.remove(file);
        return;
    }
    // A different problem with the same file gets its own warning.
    if (reported.value(file, file::Problem::None) == problem)
        return;
    reported.insert(file, problem);
    if (problem == file::Problem::NotRegular)
        qWarning() << "Ignoring settings file that is not a regular file:" << file;
    else if (problem == file::Problem::TooLarge)
        qWarning() << "Ignoring settings file larger than 1 MiB:" << file;
    else
        qWarning() << "Could not read settings from" << file;
}

// Each value reads from the new text as it reads from its line alone.
bool holdsSettings(const QByteArray &text, const QVector<ini::Setting> &settings)
{
    const ini::Layout layout = ini::parse(text);
    for (const ini::Setting &setting : settings) {
        // For maxRadius set to 120 this is "maxRadius=120". Comparing converted values catches
        // surrounding text that would make the new line read differently, or not at all.
        const QByteArray alone = setting.first.toLatin1() + '=' + setting.second;
        const auto wanted = ini::value(alone, ini::parse(alone), setting.first, false);
        const auto value = ini::value(text, layout, setting.first, false);
        if (!value || value->encoded || !wanted || value->variant != wanted->variant)
            return false;
    }
    return true;
}

// Under the lock Qt's store also takes: reread the file, set our lines,
// write the whole of it anew.
bool save(const QString &path, const QVector<ini::Setting> &settings)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    SaveLock lock(path);
    if (!lock.take())
        return false;
    const QString target = file::saveTarget(path);
    if (target.isEmpty())
        return false;
    // Under the lock no save of ours is under way: any file of the pattern
    // was left by one that was cut short.
    file::removeTemporaries(target);
    // The bytes a Store holds may be older than another process's save, so the merge starts from
    // what is on disk now; otherwise that save's changes would be undone.
    const file::Contents old = file::read(target);
    // A file that cannot be read as settings is not overwritten: the save fails and leaves it in
    // place.
    if (old.problem != file::Problem::None && old.problem != file::Problem::Absent)
        return false;
    const QByteArray text = ini::withSettings(old.bytes, settings);
    if (!holdsSettings(text, settings))
        return false;
    // Unchanged text needs no rename, which would wake the watchers of the file. An absent file
    // goes on to be written even when the text is empty, which create() relies on.
    if (old.problem == file::Problem::None && text == old.bytes)
        return true;
    return file::replace(target, text);
}

// Writes not yet saved, by user file; shared by the process's stores.
struct Unsaved {
    QString key;
    QVariant value;
    // The value as it will stand in the file; `value` is what stores read until then.
    QByteArray text;
};
QMutex unsavedMutex;
QHash<QString, QVector<Unsaved>> unsaved;

} // namespace

QString Store::userFile()
{
    return fileIn(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
                      + QLatin1String(kOrganization),
                  kApplication);
}

Store::Store() : path(userFile())
{
    for (const QString &file : lookupFiles(path)) {
        file::Contents contents = file::read(file);
        report(file, contents.problem);
        if (contents.problem == file::Problem::None) {
            const ini::Layout layout = ini::parse(contents.bytes);
            // One byte order mark switches the decoding of every file, so values can be converted
            // only once this loop has ended.
            utf8 = utf8 || layout.byteOrderMark;
            sources.append({std::move(contents.bytes), layout});
        }
    }
    // Pending writes enter the cache before any lookup, so find() returns them without consulting
    // the files.
    QMutexLocker lock(&unsavedMutex);
    for (const Unsaved &entry : unsaved.value(path))
        values.insert(entry.key, Stored{entry.value, true});
}

Store::~Store()
{
    if (wrote && !commit())
        qWarning() << "Could not save settings to" << path;
}

const Store::Stored *Store::find(const char *key) const
{
    const QString name = QLatin1String(key);
    auto it = values.find(name);
    if (it == values.end()) {
        // Stays empty if no file has the key; that is cached too, so the files are not searched
        // again.
        std::optional<Stored> found;
        for (const Source &source : sources)
            if (const auto value = ini::value(source.bytes, source.layout, name, utf8)) {
                // An encoded value still ends the search: it hides a plain one in a later file,
                // and the reader gets its fallback.
                found = Stored{value->variant, !value->encoded};
                break;
            }
        it = values.insert(name, found);
    }
    // The pointer leads into the cache and holds only until the next insertion, so callers use it
    // at once.
    return *it && (*it)->usable ? &**it : nullptr;
}

int Store::read(const IntKey &key, int fallback) const
{
    const Stored *stored = find(key.name);
    return stored ? stored->value.toInt() : fallback;
}

int Store::readBounded(const IntKey &key, int fallback) const
{
    // The fallback is limited as well. For maxRadius (10 to 500), a stored 9000 gives 500, and
    // "abc" reads as 0 and gives 10.
    return std::clamp(read(key, fallback), key.floor, key.ceiling);
}

bool Store::read(const BoolKey &key) const
{
    const Stored *stored = find(key.name);
    return stored ? stored->value.toBool() : key.defaultValue;
}

QString Store::read(const StringKey &key) const
{
    const Stored *stored = find(key.name);
    if (!stored)
        return QLatin1String(key.defaultValue);
    if (stored->value.userType() == QMetaType::QStringList)
        return stored->value.toStringList().join(QLatin1String(", "));
    return stored->value.toString();
}

QStringList Store::read(const ListKey &key) const
{
    const Stored *stored = find(key.name);
    if (stored)
        return stored->value.toStringList();
    // Skipping empty parts makes an empty default an empty list instead of a list of one empty
    // name.
    return QString::fromLatin1(key.defaultValue).split(QLatin1String(", "), Qt::SkipEmptyParts);
}

void Store::set(const char *key, const QVariant &value, const QByteArray &text)
{
    const QString name = QLatin1String(key);
    values.insert(name, Stored{value, true});
    wrote = true;
    QMutexLocker lock(&unsavedMutex);
    QVector<Unsaved> &entries = unsaved[path];
    // A key keeps one entry per file, whichever store wrote it: 120 and then 150 leaves just 150
    // to save.
    for (Unsaved &entry : entries) {
        if (entry.key == name) {
            entry = {name, value, text};
            return;
        }
    }
    entries.append({name, value, text});
}

void Store::write(const IntKey &key, int value)
{
    set(key.name, value, QByteArray::number(value));
}

void Store::write(const BoolKey &key, bool value)
{
    set(key.name, value, value ? "true" : "false");
}

void Store::write(const StringKey &key, const QString &value)
{
    set(key.name, value, ini::escaped(value));
}

void Store::write(const ListKey &key, const QStringList &value)
{
    set(key.name, value, ini::listText(value));
}

bool Store::commitInBackground()
{
    // Without an application object there is no event loop to keep running, so the save blocks
    // this thread.
    if (!QCoreApplication::instance())
        return commit();
    bool saved = false;
    QEventLoop loop;
    std::thread saver([this, &saved, &loop] {
        saved = commit();
        // Queued, so that a save that ends before loop.exec() starts still stops the loop; a
        // direct quit() would be lost then.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Returns early only if the application quits; the save still ends.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The thread uses this store and the locals above by reference, so it must end before they go;
    // joining also makes `saved` ready to read.
    saver.join();
    return saved;
}

bool Store::commit()
{
    // Cleared before the outcome is known, so the destructor does not try a failed save again.
    wrote = false;
    QVector<ini::Setting> settings;
    {
        // Held just while the list is taken, so other stores can read and write while save() waits
        // for the lock or the disk. The list includes other stores' writes to this path; a commit
        // that finds it empty returns true without touching the file.
        QMutexLocker lock(&unsavedMutex);
        for (const Unsaved &entry : unsaved.take(path))
            settings.append({entry.key, entry.text});
    }
    return settings.isEmpty() || save(path, settings);
}

bool Store::create()
{
    return save(path, {});
}

} // namespace settings
