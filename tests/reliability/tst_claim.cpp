/*
 * Checks that a running copy keeps its hold on the display while another X client interferes. Each
 * test gets a new copy from init() and finds its window as the owner of the selection. A Forger,
 * on a connection of its own, sends that window messages, takes the selection or destroys the
 * window. locatePlays() and oneCopyRuns() then start further processes to see that the copy still
 * answers and still turns a second one away. Output is searched from a line index noted
 * beforehand, so earlier animations don't count.
 */
#include "tests/support/TestSupport.h"
#include "tests/support/XSupport.h"

#include <QDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

using testsupport::RingcastProcess;
using testsupport::scaledTimeout;

namespace {

// Must appear in the running copy's output and must not appear in that of a --locate process.
const QString kStarted = QStringLiteral("Animation started at position:");
constexpr char kSelection[] = "_RINGCAST_S0";

// Another client of the display, as hostile as any may be.
class Forger {
public:
    // xcb_connect() returns a connection object even when it fails, so failure shows only in ok(),
    // and disconnecting is right in both cases.
    Forger() : connection(xcb_connect(nullptr, nullptr)) {}
    ~Forger() { xcb_disconnect(connection); }
    // A copy would disconnect the same connection a second time.
    Forger(const Forger &) = delete;
    Forger &operator=(const Forger &) = delete;

    bool ok() const { return xcb_connection_has_error(connection) == 0; }

    // The 0 asks the server to create the atom if no client has used the name yet. The reply is
    // allocated by xcb and must be freed; a failed request gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    // Asks the server anew on each call. XCB_WINDOW_NONE stands both for no owner and for a failed
    // request.
    xcb_window_t owner()
    {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom(kSelection)), nullptr);
        const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return owner;
    }
    // Needs a working connection: after a failed connect there is no setup data to read.
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }
    // Sends the 32 bytes of `event` to `window`; true unless the server refused.
    bool send(xcb_window_t window, const void *event, uint32_t mask = XCB_EVENT_MASK_NO_EVENT)
    {
        // The checked form waits for the server's answer, so a refusal is seen here. `event` must
        // point to 32 readable bytes. With an empty mask the server hands the event to the client
        // that created the window.
        xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_send_event_checked(connection, 0, window, mask, static_cast<const char *>(event)));
        std::free(error);
        return !error;
    }
    bool clientMessage(xcb_window_t window, xcb_atom_t type, uint8_t format, const uint32_t (&data)[5])
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = format;
        event.window = window;
        event.type = type;
        // Five 32-bit words are copied whatever `format` says, so the format and the data may
        // disagree.
        std::memcpy(event.data.data32, data, sizeof data);
        return send(window, &event);
    }
    // Makes a window of this client the selection's owner.
    void steal()
    {
        // A 1 x 1 input-only window that is never mapped, so nothing shows. It goes away with this
        // connection, and its hold on the selection with it.
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(connection, window, atom(kSelection), XCB_CURRENT_TIME);
        sync();
    }
    // X lets a client destroy a window that another client made.
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(connection, window);
        sync();
    }
    // The reply comes only after the server has handled the earlier requests of this connection.
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

private:
    xcb_connection_t *connection;
};

// The names of a process's threads.
QStringList threadsOf(qint64 pid)
{
    // The kernel cuts these names to 15 characters; "QXcbEventQueue" has 14 and fits. A thread
    // that ends before its name is read is left out. Sorting lets two lists be compared whatever
    // order the threads come in.
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    names.sort();
    return names;
}

} // namespace

// The display's claim against other clients: messages of every kind sent to
// its window, a thief of its selection, its window destroyed.
class ClaimTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void forgedEventsChangeNothing();
    void forgedPositionsStayOnTheScreen_data();
    void forgedPositionsStayOnTheScreen();
    void claimIsKept_data();
    void claimIsKept();

private:
    // A second normal start ends as one at once, and --locate plays here.
    void oneCopyRuns();
    // `--locate` from the pointer's place plays in the running copy.
    bool locatePlays();

    testsupport::TempConfig config;
    xsupport::XConnection x;
    std::unique_ptr<RingcastProcess> copy;
};

void ClaimTest::initTestCase()
{
    QVERIFY(x.ok());
}

void ClaimTest::init()
{
    copy = std::make_unique<RingcastProcess>();
    QVERIFY(copy->waitForLine(QStringLiteral("Ringcast started"), scaledTimeout(10000)));
}

// The process object goes first, before the configuration is removed.
void ClaimTest::cleanup()
{
    copy.reset();
    config.remove();
}

bool ClaimTest::locatePlays()
{
    // Noted before --locate starts, so a line from an earlier play can't pass for the answer. The
    // copy must print the animation and the new process must not, which shows that the request was
    // handed over.
    const int from = copy->lines().size();
    RingcastProcess locate({"--locate"});
    return locate.waitForExit(scaledTimeout(10000)) == 0 && copy->waitForLine(kStarted, scaledTimeout(5000), from)
           && locate.lines().filter(kStarted).isEmpty();
}

void ClaimTest::forgedEventsChangeNothing()
{
    Forger forger;
    QVERIFY(forger.ok());
    const xcb_window_t claim = forger.owner();
    QVERIFY(claim != XCB_WINDOW_NONE);
    // Let the threads settle, then hold every message to them.
    QVERIFY(locatePlays());
    const QStringList threads = threadsOf(copy->pid());
    // Qt reads X events on this thread. Its presence now gives meaning to the comparison at the
    // end: a message that ended it would change the list.
    QVERIFY2(threads.contains(QStringLiteral("QXcbEventQueue")), qPrintable(threads.join(' ')));
    const uint32_t request = forger.atom("_RINGCAST_LOCATE");
    const QList<xcb_atom_t> types{forger.atom("_QT_CLOSE_CONNECTION"), request, forger.atom("WM_PROTOCOLS"),
                                  forger.atom("_NET_WM_PING"), forger.atom("_XEMBED"), XCB_ATOM_NONE,
                                  forger.atom("RINGCAST_UNKNOWN")};
    // The third and fourth rows differ by one word from the request that
    // forgedPositionsStayOnTheScreen() sends successfully: the last is 1, or the third is 7, where
    // that one has 0.
    const QList<std::array<uint32_t, 5>> payloads{
        {0, 0, 0, 0, 0},
        {100, 100, 0, 0, 0},
        {100, 100, 0, 0x52434c31, 1},
        {100, 100, 7, 0x52434c31, 0},
        {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
        {uint32_t(forger.atom("WM_DELETE_WINDOW")), 0, 0, 0, 0},
    };
    // 7 types x 6 formats x 6 payloads make 252 messages, and the 13 kinds below add two each, 278
    // in all. The count is only logged, as the server may refuse some.
    int sent = 0;
    for (xcb_atom_t type : types)
        for (uint8_t format : {uint8_t(0), uint8_t(8), uint8_t(16), uint8_t(32), uint8_t(33), uint8_t(255)})
            for (const auto &payload : payloads) {
                uint32_t data[5];
                std::copy(payload.begin(), payload.end(), data);
                sent += forger.clientMessage(claim, type, format, data) ? 1 : 0;
            }
    // Events of other kinds, as SendEvent lets a client make them.
    for (int kind : {XCB_KEY_PRESS, XCB_BUTTON_PRESS, XCB_EXPOSE, XCB_DESTROY_NOTIFY, XCB_UNMAP_NOTIFY,
                         XCB_PROPERTY_NOTIFY, XCB_SELECTION_CLEAR, XCB_SELECTION_REQUEST, XCB_SELECTION_NOTIFY,
                         XCB_MAPPING_NOTIFY, XCB_GE_GENERIC, 64, 127}) {
        // Each kind goes out twice: first with the remaining fields all ones, then with bytes 12
        // to 31 zero. The second also carries an event mask, which sends it to clients that
        // selected such events on the window instead of to its creator.
        uint8_t event[32];
        std::memset(event, 0xff, sizeof event);
        event[0] = uint8_t(kind);
        // The window fields of most of these events.
        std::memcpy(event + 4, &claim, 4);
        std::memcpy(event + 8, &claim, 4);
        sent += forger.send(claim, event) ? 1 : 0;
        std::memset(event + 12, 0, 20);
        sent += forger.send(claim, event, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE) ? 1 : 0;
        // Checked after each kind, so that a failure names the event that caused it.
        QVERIFY2(locatePlays(), qPrintable(QString("after events of type %1").arg(kind)));
    }
    qInfo("%d forged events taken by the server", sent);
    QVERIFY(locatePlays());
    // The same threads, the same owning window and the same process: a claim that was lost and
    // made anew would fail here.
    QCOMPARE(threadsOf(copy->pid()), threads);
    QCOMPARE(forger.owner(), claim);
    QCOMPARE(copy->raw().state(), QProcess::Running);
}

void ClaimTest::forgedPositionsStayOnTheScreen_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QPoint>("played");
    // The screen is 1280 x 1024, so x must be held to 0..1279 and y to 0..1023, each on its own:
    // (-100000, 3000000) plays at (0, 1023).
    QTest::newRow("INT_MIN") << INT_MIN << INT_MIN << QPoint(0, 0);
    QTest::newRow("INT_MAX") << INT_MAX << INT_MAX << QPoint(1279, 1023);
    QTest::newRow("y INT_MIN") << 100 << INT_MIN << QPoint(100, 0);
    QTest::newRow("x INT_MAX") << INT_MAX << 500 << QPoint(1279, 500);
    QTest::newRow("far off") << -100000 << 3000000 << QPoint(0, 1023);
    QTest::newRow("just off") << 1280 << -1 << QPoint(1279, 0);
}

void ClaimTest::forgedPositionsStayOnTheScreen()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QPoint, played);
    Forger forger;
    // The cast keeps the bits, so -1 travels as 0xffffffff. The copy must read it as signed: in
    // the "just off" row y has to end at 0, not at 1023.
    const uint32_t data[5] = {uint32_t(x), uint32_t(y), 0, 0x52434c31, 0};
    const int from = copy->lines().size();
    QVERIFY(forger.clientMessage(forger.owner(), forger.atom("_RINGCAST_LOCATE"), 32, data));
    QVERIFY(copy->waitForLine(QString("Animation started at position: QPoint(%1,%2)").arg(played.x()).arg(played.y()),
                              scaledTimeout(5000), from));
    QVERIFY(copy->lines().mid(from).filter(QStringLiteral("off the screen")).size() == 1);
    // `this->x` is the X connection; the plain name is the fetched coordinate.
    const auto overlay = this->x.findOverlay();
    QVERIFY(overlay);
    QVERIFY(QRect(0, 0, 1280, 1024).intersects(overlay->geometry));
    QVERIFY(locatePlays());
}

void ClaimTest::oneCopyRuns()
{
    RingcastProcess second;
    QCOMPARE(second.waitForExit(scaledTimeout(10000)), 0);
    QCOMPARE(second.countLines(QStringLiteral("Ringcast is already running on this display")), 1);
    QVERIFY(locatePlays());
    QCOMPARE(copy->raw().state(), QProcess::Running);
}

void ClaimTest::claimIsKept_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("selection stolen") << false;
    QTest::newRow("window destroyed") << true;
}

void ClaimTest::claimIsKept()
{
    QFETCH(bool, destroy);
    // Waits for an owner that is neither none nor `other`. Passing XCB_WINDOW_NONE accepts any
    // owner.
    const auto ownerIsACopy = [](xcb_window_t other) {
        Forger look;
        return QTest::qWaitFor([&] {
            const xcb_window_t owner = look.owner();
            return owner != XCB_WINDOW_NONE && owner != other;
        }, scaledTimeout(5000));
    };
    // The owner is read again in each round, since a destroyed window must be replaced by another
    // one. Repeating shows that the claim also survives later losses.
    for (int round = 0; round < 3; ++round) {
        xcb_window_t claim = XCB_WINDOW_NONE;
        {
            // The thief disconnects at the end of this block, so the checks after it run with its
            // window gone.
            Forger thief;
            claim = thief.owner();
            QVERIFY(claim != XCB_WINDOW_NONE);
            if (destroy) {
                thief.destroy(claim);
            } else {
                thief.steal();
                // Taken back while the thief still lives.
                QVERIFY(QTest::qWaitFor([&] { return thief.owner() == claim; }, scaledTimeout(5000)));
            }
        }
        // After a destroy the old window must no longer be the owner; after a theft the original
        // window may be, having taken the selection back.
        QVERIFY(ownerIsACopy(destroy ? claim : xcb_window_t(XCB_WINDOW_NONE)));
        oneCopyRuns();
    }
}

QTEST_GUILESS_MAIN(ClaimTest)
#include "tst_claim.moc"
