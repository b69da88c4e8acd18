/*
 * Tests which frame an animated picture opens on, and the APNG file written from a list of frames.
 * Plain discs of known radius stand in for effect frames at first; real effect frames then go
 * through the same choice and are judged by two pixel measures, one for a touched border and one
 * for the drawn area. The written file is decoded as an ordinary PNG, then split into chunks whose
 * animation fields are compared. Both measures count a pixel as drawn when it differs from the
 * desktop colour, so backgrounds must have exactly that colour.
 */
#include "overlay/Ringcast.h"
#include "tests/support/TestSupport.h"
#include "tools/pictures/Frames.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// The README's animated pictures: which frame comes first, and what apngasm
// makes of the frames, read back chunk by chunk.
class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, so the two
    // must be renamed together.
    void showcaseFrame_data();
    void showcaseFrame();
    void everyPictureOpensOnItsEffect_data();
    void everyPictureOpensOnItsEffect();
    void apngKeepsFramesDelayAndLoop();
    void apngRefusesNoFrames();

private:
    // A member rather than a local, so that it lasts through all the test slots.
    testsupport::TempConfig config;
};

namespace {

// A disc of radius `r` at the centre of a 100 x 100 picture; r 0 is blank.
QImage disc(int r)
{
    // RGB32 pixels read back fully opaque, as kDesktop.rgb() is, so an untouched pixel compares
    // equal to it.
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(pictures::kDesktop);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPoint(50, 50), r, r);
    return image;
}

int drawn(const QImage &image)
{
    // The comparison adds 0 or 1 for each pixel, so the result is an area in pixels, whatever the
    // colours drawn.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != pictures::kDesktop.rgb();
    return count;
}

// Looks only at the outermost rows and columns: one drawn pixel there means that the picture is
// cut. A disc of radius 45 passes, one of 60 does not.
bool edgeClear(const QImage &image)
{
    const QRgb plain = pictures::kDesktop.rgb();
    for (int i = 0; i < image.width(); ++i)
        if (image.pixel(i, 0) != plain || image.pixel(i, image.height() - 1) != plain)
            return false;
    for (int i = 0; i < image.height(); ++i)
        if (image.pixel(0, i) != plain || image.pixel(image.width() - 1, i) != plain)
            return false;
    return true;
}

// One PNG chunk without its length and checksum; the checksum is skipped, not verified.
struct Chunk {
    QByteArray type;
    QByteArray data;
};

QList<Chunk> chunks(const QByteArray &file)
{
    QList<Chunk> result;
    // Chunks begin after the 8-byte PNG signature. Each has 4 bytes of length, 4 of type, the data
    // and 4 of checksum, so 12 bytes is the smallest. An IHDR with 13 data bytes starts at 8 and
    // the next chunk at 8 + 13 + 12 = 33.
    for (int at = 8; at + 12 <= file.size();) {
        const int length = int(qFromBigEndian<quint32>(file.constData() + at));
        result.append({file.mid(at + 4, 4), file.mid(at + 8, length)});
        at += length + 12;
    }
    return result;
}

} // namespace

void PicturesTest::showcaseFrame_data()
{
    QTest::addColumn<QList<int>>("radii");
    QTest::addColumn<int>("expected");
    // The centre is at 50, so radius 45 stays off the border and 80 runs over it: the largest
    // uncut disc is at index 2.
    QTest::newRow("a dot grows, then the edge cuts it") << QList<int>{2, 20, 45, 80} << 2;
    QTest::newRow("rings close in from beyond the edge") << QList<int>{90, 60, 30, 5} << 2;
    // All three radii exceed 50 and touch the border. With no uncut frame left the largest area
    // decides, here radius 90.
    QTest::newRow("every frame cut: the fullest") << QList<int>{60, 90, 70} << 1;
    // A blank frame still gives a valid index; -1 is the answer for an empty list.
    QTest::newRow("one frame") << QList<int>{0} << 0;
    QTest::newRow("no frames") << QList<int>{} << -1;
}

void PicturesTest::showcaseFrame()
{
    QFETCH(QList<int>, radii);
    QFETCH(int, expected);
    QList<QImage> frames;
    for (int r : radii)
        frames << disc(r);
    QCOMPARE(pictures::showcaseFrame(frames), expected);
}

void PicturesTest::everyPictureOpensOnItsEffect_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<bool>("still");
    QTest::newRow("white rings") << int(animation::Rings) << 0 << true << false;
    QTest::newRow("red rings") << int(animation::Rings) << 1 << true << false;
    QTest::newRow("rainbow rings") << int(animation::Rings) << 2 << true << false;
    QTest::newRow("burst") << int(animation::Burst) << 1 << true << false;
    QTest::newRow("fountain") << int(animation::Fountain) << 1 << true << false;
    QTest::newRow("white rings, no outline") << int(animation::Rings) << 0 << false << false;
    QTest::newRow("still ring") << int(animation::Rings) << 0 << true << true;
}

void PicturesTest::everyPictureOpensOnItsEffect()
{
    QFETCH(int, effect);
    QFETCH(int, colorMode);
    QFETCH(bool, outline);
    QFETCH(bool, still);
    const QList<QImage> frames = pictures::effectFrames(effect, colorMode, outline, still);
    QVERIFY(frames.size() > 10);
    // The animation loops, so opening elsewhere must keep the number of frames the same.
    const QList<QImage> shown = pictures::startingAt(frames, pictures::showcaseFrame(frames));
    QCOMPARE(shown.size(), frames.size());
    // The whole effect, uncut, and far more of it than the dot it starts as.
    QVERIFY(edgeClear(shown.first()));
    // The area is compared with that of the original first frame, unless that frame is itself cut
    // at the border. Rings must also cover more than 1/25 of the picture.
    const int first = drawn(shown.first());
    qInfo() << "drawn pixels: at the start" << drawn(frames.first()) << "in the first frame shown" << first;
    // Particles start as a dot; rings are whole from the first frame.
    QVERIFY2(first > (effect == animation::Rings ? 1 : 4) * drawn(frames.first()) || !edgeClear(frames.first()),
             qPrintable(QString::number(first)));
    // Rings fill their picture; particles fly far apart, over mostly background.
    if (effect == animation::Rings)
        QVERIFY(first > shown.first().width() * shown.first().height() / 25);
}

void PicturesTest::apngKeepsFramesDelayAndLoop()
{
    const QList<QImage> frames{disc(10), disc(30), disc(20)};
    QTemporaryDir dir;
    const QString path = dir.filePath("three.png");
    // An empty string means success; otherwise it holds the error.
    QCOMPARE(pictures::writeApng(frames, 32, path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A viewer without APNG support shows the first frame.
    QCOMPARE(QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32), frames.first());

    const QList<Chunk> all = chunks(bytes);
    QVERIFY(!all.isEmpty());
    QCOMPARE(all.first().type, QByteArray("IHDR"));
    int controls = 0;
    for (const Chunk &c : all) {
        if (c.type == "acTL") {
            QCOMPARE(qFromBigEndian<quint32>(c.data.constData()), 3u);     // frames
            QCOMPARE(qFromBigEndian<quint32>(c.data.constData() + 4), 0u); // plays for ever
        } else if (c.type == "fcTL") {
            ++controls;
            // The delay is a fraction of a second, numerator at byte 20 and denominator at 22:
            // 32/1000 is the 32 ms passed in.
            QCOMPARE(qFromBigEndian<quint16>(c.data.constData() + 20), quint16(32));
            QCOMPARE(qFromBigEndian<quint16>(c.data.constData() + 22), quint16(1000));
        }
    }
    // One fcTL for each of the three frames, so none was dropped or merged.
    QCOMPARE(controls, 3);
    QCOMPARE(all.last().type, QByteArray("IEND"));
}

void PicturesTest::apngRefusesNoFrames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("none.png");
    QVERIFY(!pictures::writeApng({}, 32, path).isEmpty());
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
