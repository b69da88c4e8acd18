/*
 * Feeds settings text to parseHotkey() and checks which of three kinds comes back: a chord, an
 * unusable text with its warning, or no hotkey. For chords it also checks the normalised names,
 * the X key symbols, the modifier bits and the pair of grabs that grabsOf() derives from them. The
 * warning texts are compared word for word, so rewording a message means changing the tables here
 * too.
 */
#include "hotkey/HotkeySequence.h"

#include <QtTest>

using namespace hotkey;

// Lets the keysyms column travel through QVariant to QFETCH.
Q_DECLARE_METATYPE(QVector<uint32_t>)

// The settings' key sequence text to what X grabs, and the texts of the
// warnings that name it.
class HotkeySequenceTest : public QObject {
    Q_OBJECT

private slots:
    void chords_data();
    void chords();
    void unusable_data();
    void unusable();
    void leavesTypingAlone_data();
    void leavesTypingAlone();
    void emptyMeansNoHotkey();
    void defaultWarningsKeepTheirTexts();
};

namespace {
// The core X modifier masks: Mod1 is Alt, Mod2 Num Lock and Mod4 Super. They are plain ints to
// match the table's int column.
constexpr int kShift = 0x01, kControl = 0x04, kAlt = 0x08, kNumLock = 0x10, kSuper = 0x40;
}

void HotkeySequenceTest::chords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QVector<uint32_t>>("keysyms");
    QTest::addColumn<int>("modifiers");

    // Lower case comes first, then upper case; the comparison is by order, so swapping them fails
    // the rows.
    const QVector<uint32_t> m{0x6d, 0x4d};
    QTest::newRow("the default") << "Ctrl+Alt+M" << "Ctrl+Alt+M" << "M" << m << (kControl | kAlt);
    QTest::newRow("written by hand in small letters") << "ctrl+alt+m" << "Ctrl+Alt+M" << "M" << m << (kControl | kAlt);
    // Modifiers come back in a fixed order, so Shift+Ctrl is named Ctrl+Shift. A function key has
    // no case and gives a single symbol.
    QTest::newRow("function key, modifiers in any order")
        << "Shift+Ctrl+F9" << "Ctrl+Shift+F9" << "F9" << QVector<uint32_t>{0xffc6} << (kControl | kShift);
    QTest::newRow("Meta is Super") << "Meta+Space" << "Meta+Space" << "Space" << QVector<uint32_t>{0x20} << kSuper;
    // Super is accepted on input, but the name comes back as Meta.
    QTest::newRow("Super, as desktops name it, is Meta")
        << "super+f" << "Meta+F" << "F" << QVector<uint32_t>{0x66, 0x46} << kSuper;
    QTest::newRow("no modifier") << "F12" << "F12" << "F12" << QVector<uint32_t>{0xffc9} << 0;
    QTest::newRow("named key") << "Ctrl+Alt+PgUp" << "Ctrl+Alt+PgUp" << "PgUp" << QVector<uint32_t>{0xff55}
                               << (kControl | kAlt);
    // Latin-1 key symbols equal the character codes: 0xe9 is é and 0xc9 is É.
    QTest::newRow("Latin-1 letter, both cases")
        << "Ctrl+Alt+é" << "Ctrl+Alt+É" << "É" << QVector<uint32_t>{0xe9, 0xc9} << (kControl | kAlt);
    // Keymaps give Cyrillic by its old symbol; the Unicode one is as good.
    QTest::newRow("Cyrillic letter: old and Unicode symbols, both cases")
        << "Ctrl+Alt+Ж" << "Ctrl+Alt+Ж" << "Ж" << QVector<uint32_t>{0x6d6, 0x1000436, 0x6f6, 0x1000416}
        << (kControl | kAlt);
    // Num marks the keypad and belongs to the key's name. It adds no modifier bit, and the symbol
    // is the keypad's own, not that of the digit in the main row.
    QTest::newRow("keypad digit") << "Ctrl+Num+5" << "Ctrl+Num+5" << "Num+5" << QVector<uint32_t>{0xffb5}
                                  << kControl;
    QTest::newRow("keypad Enter") << "Alt+Num+Enter" << "Alt+Num+Enter" << "Num+Enter"
                                  << QVector<uint32_t>{0xff8d} << kAlt;
}

void HotkeySequenceTest::chords()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, keyName);
    QFETCH(QVector<uint32_t>, keysyms);
    QFETCH(int, modifiers);

    const ParsedHotkey parsed = parseHotkey(text);
    QCOMPARE(parsed.kind, ParsedHotkey::Kind::Chord);
    QVERIFY(parsed.warning.isEmpty());
    QCOMPARE(parsed.chord.name, name);
    QCOMPARE(parsed.chord.keyName, keyName);
    QCOMPARE(parsed.chord.keysyms, keysyms);
    QCOMPARE(int(parsed.chord.modifiers), modifiers);
    // One grab goes without Num Lock and one with it, in that order. For Ctrl+Alt the masks are
    // 0x0c and 0x1c.
    const QVector<Grab> grabs = grabsOf(parsed.chord);
    QCOMPARE(grabs.size(), 2);
    QCOMPARE(int(grabs[0].modifiers), modifiers);
    QCOMPARE(int(grabs[1].modifiers), modifiers | kNumLock);
}

void HotkeySequenceTest::unusable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");

    // These warnings quote the text as it was written, down to a trailing plus or comma.
    const QString prefix = "Global hotkey ";
    QTest::newRow("two chords") << "Ctrl+A, Ctrl+B"
                                << prefix + "Ctrl+A, Ctrl+B cannot be grabbed: it has more than one key combination";
    QTest::newRow("a modifier alone")
        << "Ctrl" << prefix + "Ctrl cannot be grabbed: a modifier alone is not a key combination";
    QTest::newRow("modifiers alone, trailing plus")
        << "Ctrl+Shift+" << prefix + "Ctrl+Shift+ cannot be grabbed: a modifier alone is not a key combination";
    // Caps Lock counts as a modifier here, so it gets the same message as a bare Ctrl and not the
    // one for an unknown key.
    QTest::newRow("a lock key") << "Ctrl+CapsLock"
                                << prefix + "Ctrl+CapsLock cannot be grabbed: a modifier alone is not a key combination";
    QTest::newRow("no such key") << "Ctrl+Foo" << prefix + "Ctrl+Foo cannot be grabbed: X has no key of that name";
    QTest::newRow("a key Qt knows and X has no symbol for")
        << "Ctrl+Launch (0)" << prefix + "Ctrl+Launch (0) cannot be grabbed: X has no key of that name";
    // The trailing comma is reported as an unknown key, not as a second key combination.
    QTest::newRow("a stray comma") << "Ctrl+Alt+M,"
                                   << prefix + "Ctrl+Alt+M, cannot be grabbed: X has no key of that name";
}

void HotkeySequenceTest::unusable()
{
    QFETCH(QString, text);
    QFETCH(QString, warning);
    const ParsedHotkey parsed = parseHotkey(text);
    QCOMPARE(parsed.kind, ParsedHotkey::Kind::Unusable);
    QCOMPARE(parsed.warning, warning);
}

// A chord needs Ctrl, Alt or Super unless its key types nothing.
void HotkeySequenceTest::leavesTypingAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // Shift alone does not help: Shift+A still types a letter and Shift+Left still selects text.
    // Each string serves as both the row's name and its input.
    for (const char *typing : {"M", "a", "5", "Space", "Tab", "Return", "Backspace", "Del", "Left", "Up", "Right",
                               "Down", "Shift+A", "Shift+5", "Shift+Left", "Escape", "Home", "Menu", "Num+5",
                               "Num+Enter", "Shift+Return"})
        QTest::newRow(typing) << typing << false;
    // Media Play is the X server's XF86AudioPlay; Launch Mail its XF86Mail.
    for (const char *quiet : {"F9", "F1", "F35", "Shift+F9", "Pause", "Print", "SysReq", "ScrollLock",
                              "Media Play", "Volume Up", "Launch Mail", "Ctrl+M", "Alt+Backspace", "Super+F",
                              "Meta+F", "Ctrl+Shift+A", "Alt+Space", "Meta+Left"})
        QTest::newRow(quiet) << quiet << true;
}

void HotkeySequenceTest::leavesTypingAlone()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const ParsedHotkey parsed = parseHotkey(text);
    if (accepted) {
        QCOMPARE(parsed.kind, ParsedHotkey::Kind::Chord);
        // Only the kind matters for accepted rows; chords() checks names and symbols.
        return;
    }
    QCOMPARE(parsed.kind, ParsedHotkey::Kind::Unusable);
    // This warning names the key sequence in Qt's portable spelling, not as typed: "a" is reported
    // as "A". The expected name is therefore built with Qt as well.
    const QString name = QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::PortableText);
    QCOMPARE(parsed.warning, "Global hotkey " + name
                                 + " is not grabbed: a hotkey needs Ctrl, Alt or Super unless its key types nothing "
                                   "(F1-F35, Pause, Print, Scroll Lock, media keys)");
}

// A null string and one of blanks both mean that no hotkey is wanted, which is a valid choice and
// so gives no warning.
void HotkeySequenceTest::emptyMeansNoHotkey()
{
    for (const QString &text : {QString(), QString("   ")}) {
        const ParsedHotkey parsed = parseHotkey(text);
        QCOMPARE(parsed.kind, ParsedHotkey::Kind::None);
        QVERIFY(parsed.warning.isEmpty());
    }
}

void HotkeySequenceTest::defaultWarningsKeepTheirTexts()
{
    const Chord chord = parseHotkey("Ctrl+Alt+M").chord;
    QCOMPARE(noKeyWarning(chord),
             QString("Global hotkey Ctrl+Alt+M is unavailable with this keyboard layout: no key gives M"));
    // One warning, naming a form only when the other is granted.
    QCOMPARE(refusalWarning(chord, {true, true}),
             QString("Global hotkey Ctrl+Alt+M is in use by another program: cannot register it"));
    QCOMPARE(refusalWarning(chord, {false, true}),
             QString("Global hotkey Ctrl+Alt+M with Num Lock is in use by another program: cannot register it"));
    QCOMPARE(refusalWarning(chord, {true, false}),
             QString("Global hotkey Ctrl+Alt+M without Num Lock is in use by another program: cannot register it"));
    // A second chord shows that the texts are built from it: the full name opens the message, and
    // the key's name alone, F9, ends it.
    const Chord f9 = parseHotkey("Ctrl+Shift+F9").chord;
    QCOMPARE(noKeyWarning(f9),
             QString("Global hotkey Ctrl+Shift+F9 is unavailable with this keyboard layout: no key gives F9"));
}

// Parsing and message building need no application object, so none is created.
QTEST_APPLESS_MAIN(HotkeySequenceTest)
#include "tst_hotkeysequence.moc"
