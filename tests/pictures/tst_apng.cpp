/*
 * Builds an animation from three small generated pictures and checks the bytes in two ways. Read
 * as an ordinary PNG the file must show the first frame; taken apart by chunks(), its frame data
 * must decode picture by picture once wrapped as a still PNG. A second test covers the frame lists
 * for which the encoder must return an empty array.
 */
#include "Apng.h"

#include <QtEndian>
#include <QtTest>

// The README's animated pictures: decoded back frame by frame with Qt's own
// PNG reader, which checks every chunk it is given.
class ApngTest : public QObject {
    Q_OBJECT

private slots:
    void framesDecodeBackInOrder();
    void refusesFramesOfDifferentSizes();
};

namespace {

struct Chunk {
    QByteArray type;
    QByteArray data;
    QByteArray raw; // length, type, data and CRC as stored
};

// Starts at 8, past the PNG signature. A chunk takes 12 bytes besides its data, so one with 13
// data bytes moves `at` on by 25.
QList<Chunk> chunks(const QByteArray &file)
{
    QList<Chunk> result;
    for (int at = 8; at + 12 <= file.size();) {
        const int length = int(qFromBigEndian<quint32>(file.constData() + at));
        result.append({file.mid(at + 4, 4), file.mid(at + 8, length), file.mid(at, length + 12)});
        at += length + 12;
    }
    return result;
}

quint32 be32(const QByteArray &bytes, int at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Hue and the dark pixel's place both depend on i, so swapped frames fail the comparison. Keep i
// from 0 to 3: a hue must stay below 360.
QImage frame(int i)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 100, 255, 255));
    image.setPixel(i, i, qRgb(1, 2, 3));
    return image;
}

} // namespace

void ApngTest::framesDecodeBackInOrder()
{
    const QList<QImage> frames{frame(0), frame(1), frame(2)};
    const QByteArray file = apng::encode(frames, 32);
    // The standard end chunk pins the checksum to the PNG one.
    QVERIFY(file.endsWith(QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12)));
    QCOMPARE(QImage::fromData(file, "PNG").convertToFormat(QImage::Format_RGB32), frames[0]);

    const QList<Chunk> all = chunks(file);
    QCOMPARE(all[0].type, QByteArray("IHDR"));
    QCOMPARE(all[1].type, QByteArray("acTL"));
    QCOMPARE(be32(all[1].data, 0), 3u); // frames
    QCOMPARE(be32(all[1].data, 4), 0u); // plays for ever
    // fcTL and fdAT chunks share one running number, and IDAT has none. With one data chunk per
    // frame that gives fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    quint32 sequence = 0;
    int decoded = 0;
    for (const Chunk &c : all) {
        if (c.type == "fcTL") {
            QCOMPARE(be32(c.data, 0), sequence++);
            // The delay is a fraction of a second: 32 / 1000 is the 32 ms given to encode().
            QCOMPARE(qFromBigEndian<quint16>(c.data.constData() + 20), quint16(32));
            QCOMPARE(qFromBigEndian<quint16>(c.data.constData() + 22), quint16(1000));
        } else if (c.type == "IDAT" || c.type == "fdAT") {
            QByteArray data = c.data;
            if (c.type == "fdAT") {
                QCOMPARE(be32(c.data, 0), sequence++);
                data = data.mid(4);
            }
            // An fdAT without its sequence number holds what an IDAT would, so the shared IHDR and
            // an IEND make it a whole picture. This counts one data chunk as one frame.
            const QByteArray still = file.left(8) + all[0].raw + apng::chunk("IDAT", data)
                                     + apng::chunk("IEND", {});
            const QImage image = QImage::fromData(still, "PNG");
            QCOMPARE(image.convertToFormat(QImage::Format_RGB32), frames[decoded++]);
        }
    }
    QCOMPARE(decoded, 3);
}

void ApngTest::refusesFramesOfDifferentSizes()
{
    QCOMPARE(apng::encode({}, 32), QByteArray());
    QCOMPARE(apng::encode({frame(0), frame(1).scaled(4, 4)}, 32), QByteArray());
}

QTEST_GUILESS_MAIN(ApngTest)
#include "tst_apng.moc"
