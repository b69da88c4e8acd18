/*
 * Turns a seed into the bytes of a damaged settings file and puts them on disk. make() picks a
 * header and then lines, whose values come from hostileValue() and now and then from
 * variantForm(). The helpers draw from one generator passed by reference, so adding, removing or
 * moving a draw changes the file that an already noted seed gives. install() clears the path,
 * writes the variant and gives the file a new time.
 */
#include "tests/reliability/HostileSettings.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRandomGenerator>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <climits>
#include <iterator>
#include <limits>

namespace hostile {

namespace {

const char *const kKeys[] = {"maxRadius",      "animationSpeed", "colorMode",
                             "sizeMultiplierPercent", "enableAnimation", "enableShake",
                             "shakeDistance",  "shakeWindowMs",  "shakeAlternations"};

// The bytes cover 0 to 255, so NULs and newlines can turn up; n = 0 gives an empty array.
QByteArray randomBytes(QRandomGenerator &g, int n)
{
    QByteArray bytes(n, '\0');
    for (char &c : bytes)
        c = char(g.bounded(256u));
    return bytes;
}

// A value as QSettings writes it for a QVariant it cannot keep as text.
QByteArray variantForm(QRandomGenerator &g)
{
    QVariant value;
    switch (g.bounded(8u)) {
    case 0: value = double(g.generateDouble() * 1e300 * (g.bounded(2u) ? 1 : -1)); break;
    case 1: value = QVariant(std::numeric_limits<double>::quiet_NaN()); break;
    case 2: value = QStringList{"1", "2"}; break;
    case 3: value = QRect(-5, -5, INT_MAX, 3); break;
    case 4: value = QPoint(INT_MIN, INT_MAX); break;
    case 5: value = qlonglong(LLONG_MIN); break;
    case 6: value = QDateTime::fromMSecsSinceEpoch(0); break;
    default: value = QVariantList{QVariant(), 3, "x"}; break;
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << value;
    // One time in three. The cut keeps 0 to size - 1 bytes, so at least the last one is lost, and
    // 0 to 7 random bytes follow.
    if (g.bounded(3u) == 0) // damaged: cut short or with garbage spliced in
        data = data.left(int(g.bounded(quint32(data.size())))) + randomBytes(g, int(g.bounded(8u)));
    QByteArray escaped;
    for (char c : data) {
        // NUL, backslash and quote are escaped; other bytes go in raw, so a newline among them
        // splits the value over two lines of the file.
        if (c == '\0')
            escaped += "\\0";
        else if (c == '\\' || c == '"')
            escaped += QByteArray("\\") + c;
        else
            escaped += c;
    }
    return "@Variant(" + escaped + ")";
}

QByteArray hostileValue(QRandomGenerator &g)
{
    static const char *const kFixed[] = {
        "0", "-1", "1", "9", "10", "11", "499", "501", "2147483647", "-2147483648", "2147483648",
        "-2147483649", "99999999999999999999999", "-0", "+7", " 42 ", "1e9", "0x10", "010", "12px",
        "3.7", "-3.7", "NaN", "inf", "-inf", "true", "false", "TRUE", "yes", "abc", "\"300\"",
        "\"\"", "\\x41", "1,2", "@ByteArray(300)", "@ByteArray()", "@ByteArray(\\0\\0)",
        "@Invalid()",
        "@Rect(0 0 10 10)", "@Size(-1 -1)", "@Point(1 2)", "\\", "=", "==", "[General]", ";",
        "#", "\\u0000", "\\n", "%U0041", "\xc3\xa9", "\xff\xfe"};
    // Rare enough that most files get past the binary forms to the others.
    if (g.bounded(100u) == 0)
        return variantForm(g);
    // Cases 0 to 4 take five draws in eight; 5, 6 and 7 fall to the default and pick a fixed
    // value.
    switch (g.bounded(8u)) {
    case 0: return QByteArray::number(qint64(g.generate64()));
    case 1: return QByteArray::number(int(g.bounded(2001u)) - 1000);
    case 2: return randomBytes(g, 1 + int(g.bounded(40u)));
    // One digit repeated 1000 to 200999 times, far beyond any integer type.
    case 3: return QByteArray(int(1000 + g.bounded(200000u)), char('0' + g.bounded(10u)));
    case 4: return {};
    default: return kFixed[g.bounded(quint32(std::size(kFixed)))];
    }
}

QByteArray header(QRandomGenerator &g)
{
    static const char *const kHeaders[] = {"[General]\n", "",          "[general]\n", "[%General]\n",
                                           "[Other]\n",   "[\n",       "]\n",         "[General\n",
                                           "\xef\xbb\xbf[General]\n", "[General]\r\n"};
    return kHeaders[g.bounded(quint32(std::size(kHeaders)))];
}

QByteArray line(QRandomGenerator &g)
{
    // Drawn before the form of the line is chosen, so the noise and second header cases use up
    // this draw too.
    const QByteArray key = kKeys[g.bounded(quint32(std::size(kKeys)))];
    switch (g.bounded(12u)) {
    case 0: return randomBytes(g, int(g.bounded(300u))); // a line of noise
    case 1: return key;                                   // no '='
    case 2: return key + " = " + hostileValue(g);
    case 3: return key + "=" + hostileValue(g) + "\r";
    case 4: return "[General]";                           // a second header
    // Seven draws in twelve end here, so well-formed lines outnumber any single kind of damage.
    default: return key + "=" + hostileValue(g);
    }
}

} // namespace

Variant make(quint32 seed)
{
    QRandomGenerator g(seed);
    Variant variant;
    // About one seed in forty asks for a folder; `text` then stays empty, as install() doesn't use
    // it.
    if (g.bounded(40u) == 0) {
        variant.directory = true;
        return variant;
    }
    variant.text = header(g);
    // Up to 30 lines: most keys appear, many of them more than once.
    const int lines = int(g.bounded(31u));
    // About one line end in ten is CRLF, so a file can mix both kinds. Noise may hold newlines of
    // its own, so `lines` is not an exact line count.
    for (int i = 0; i < lines; ++i)
        variant.text += line(g) + (g.bounded(10u) ? "\n" : "\r\n");
    // Cuts one byte, whatever it is: after a CRLF the \r stays, and with no lines the header loses
    // its last byte.
    if (g.bounded(5u) == 0)
        variant.text.chop(1); // no newline at the end
    return variant;
}

void install(const Variant &variant, const QString &settingsPath)
{
    const QFileInfo info(settingsPath);
    // A leftover folder needs removeRecursively() and a leftover file needs QFile::remove(); the
    // one that doesn't fit has no effect. The parent folder is then made if it is not there.
    QDir(info.absoluteFilePath()).removeRecursively();
    QFile::remove(settingsPath);
    QDir().mkpath(info.absolutePath());
    if (variant.directory) {
        QDir().mkpath(settingsPath);
        return;
    }
    QFile file(settingsPath);
    file.open(QIODevice::WriteOnly);
    file.write(variant.text);
    file.flush(); // else the write at closing would set the time again
    // QSettings rereads a file only when its size or time has changed.
    static qint64 stamp = QDateTime::currentSecsSinceEpoch();
    // `stamp` lives across calls and grows by one second each time, so two variants of equal size
    // written within the same second still differ in time.
    file.setFileTime(QDateTime::fromSecsSinceEpoch(++stamp), QFileDevice::FileModificationTime);
}

} // namespace hostile
