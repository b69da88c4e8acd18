/*
 * Turns the settings' hotkey text into a Chord, or into a warning saying why there is none.
 * parseHotkey() has Qt read the text, splits the result into key and modifier bits, turns the key
 * into X key symbols through keysymsOf(), and builds the chord only after the refusals have been
 * ruled out. grabsOf() then spreads a chord over the modifier masks to grab, and refusalWarning()
 * depends on the order of that list. Nothing here talks to the X server or keeps state between
 * calls, so a result depends on its arguments alone.
 */
#include "hotkey/HotkeySequence.h"

#include "hotkey/HotkeyMatch.h"
#include "settings/HotkeyRule.h"

#include <QKeySequence>
#include <QStringList>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <optional>

namespace hotkey {

namespace {

// Keys that Qt names and that give no character, by their X symbol.
struct NamedKey {
    // Without modifier bits, since lookup() compares it with a key already stripped of them.
    int qtKey;
    uint32_t keysym;
};
// Qt::Key_Enter is the keypad's Enter and stands in both tables, so it gives the same symbol with
// or without "Num". The main Enter key is Qt::Key_Return.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, XKB_KEY_Escape},
    {Qt::Key_Tab, XKB_KEY_Tab},
    {Qt::Key_Backtab, XKB_KEY_ISO_Left_Tab},
    {Qt::Key_Backspace, XKB_KEY_BackSpace},
    {Qt::Key_Return, XKB_KEY_Return},
    {Qt::Key_Enter, XKB_KEY_KP_Enter},
    {Qt::Key_Insert, XKB_KEY_Insert},
    {Qt::Key_Delete, XKB_KEY_Delete},
    {Qt::Key_Pause, XKB_KEY_Pause},
    {Qt::Key_Print, XKB_KEY_Print},
    {Qt::Key_SysReq, XKB_KEY_Sys_Req},
    {Qt::Key_Clear, XKB_KEY_Clear},
    {Qt::Key_Home, XKB_KEY_Home},
    {Qt::Key_End, XKB_KEY_End},
    {Qt::Key_Left, XKB_KEY_Left},
    {Qt::Key_Up, XKB_KEY_Up},
    {Qt::Key_Right, XKB_KEY_Right},
    {Qt::Key_Down, XKB_KEY_Down},
    {Qt::Key_PageUp, XKB_KEY_Prior},
    {Qt::Key_PageDown, XKB_KEY_Next},
    {Qt::Key_ScrollLock, XKB_KEY_Scroll_Lock},
    {Qt::Key_Menu, XKB_KEY_Menu},
    {Qt::Key_Help, XKB_KEY_Help},
    {Qt::Key_VolumeDown, XKB_KEY_XF86AudioLowerVolume},
    {Qt::Key_VolumeMute, XKB_KEY_XF86AudioMute},
    {Qt::Key_VolumeUp, XKB_KEY_XF86AudioRaiseVolume},
    {Qt::Key_MediaPlay, XKB_KEY_XF86AudioPlay},
    {Qt::Key_MediaStop, XKB_KEY_XF86AudioStop},
    {Qt::Key_MediaPrevious, XKB_KEY_XF86AudioPrev},
    {Qt::Key_MediaNext, XKB_KEY_XF86AudioNext},
    {Qt::Key_MediaPause, XKB_KEY_XF86AudioPause},
    {Qt::Key_HomePage, XKB_KEY_XF86HomePage},
    {Qt::Key_Search, XKB_KEY_XF86Search},
    {Qt::Key_LaunchMail, XKB_KEY_XF86Mail},
    {Qt::Key_Calculator, XKB_KEY_XF86Calculator},
};

// The same keys on the keypad ("Num+" in the text).
constexpr NamedKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, XKB_KEY_KP_Multiply}, {Qt::Key_Plus, XKB_KEY_KP_Add},
    {Qt::Key_Comma, XKB_KEY_KP_Separator},   {Qt::Key_Minus, XKB_KEY_KP_Subtract},
    {Qt::Key_Period, XKB_KEY_KP_Decimal},    {Qt::Key_Slash, XKB_KEY_KP_Divide},
    {Qt::Key_Equal, XKB_KEY_KP_Equal},       {Qt::Key_Enter, XKB_KEY_KP_Enter},
};

constexpr int kModifierKeys[] = {
    Qt::Key_Shift,   Qt::Key_Control, Qt::Key_Meta,    Qt::Key_Alt,     Qt::Key_AltGr,
    Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Hyper_L,
    Qt::Key_Hyper_R, Qt::Key_Mode_switch,
};

// The first entry with the key wins. A key not in the table gives nullopt, which is no error yet:
// keysymsOf() may still find it another way.
std::optional<uint32_t> lookup(const NamedKey *begin, const NamedKey *end, int qtKey)
{
    const NamedKey *found = std::find_if(begin, end, [qtKey](const NamedKey &k) { return k.qtKey == qtKey; });
    return found == end ? std::nullopt : std::optional<uint32_t>(found->keysym);
}

void addKeysym(QVector<uint32_t> &keysyms, uint32_t keysym)
{
    // Conversion gives NoSymbol for a character without a symbol, and a digit is the same in both
    // cases, so "1" ends up in the list once.
    if (keysym != XKB_KEY_NoSymbol && !keysyms.contains(keysym))
        keysyms.append(keysym);
}

// A character key is found by either case, as Qt names letters in capitals,
// and by its Unicode symbol besides the older one that most keymaps use.
QVector<uint32_t> characterKeysyms(uint32_t codePoint)
{
    QVector<uint32_t> keysyms;
    const QString text = QString::fromUcs4(&codePoint, 1);
    // "M" gives 0x6d and 0x4d. Cyrillic Zhe gives four symbols: 0x6d6 and 0x01000436 for the small
    // letter, then 0x6f6 and 0x01000416 for the capital.
    for (const QString &cased : {text.toLower(), text.toUpper()}) {
        const QVector<uint> points = cased.toUcs4();
        // Changing case can lengthen a text: sharp s becomes "SS" in capitals. A key symbol stands
        // for one character, so that form is skipped and the other case still counts.
        if (points.size() != 1)
            continue;
        addKeysym(keysyms, xkb_utf32_to_keysym(points.first()));
        // Up to 0xff the symbol equals the character code, so there is no second form to add.
        if (points.first() > 0xff)
            addKeysym(keysyms, 0x01000000 | points.first());
    }
    return keysyms;
}

// The X symbols that `qtKey` may appear as in a keymap. An empty list means there is none, and
// parseHotkey() reports it.
QVector<uint32_t> keysymsOf(int qtKey, bool keypad)
{
    // No falling back to the main keys: "Num+Home" finds nothing here and is refused, rather than
    // grabbing a key other than the one asked for.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return {uint32_t(XKB_KEY_KP_0 + (qtKey - Qt::Key_0))};
        if (const auto keysym = lookup(std::begin(kKeypadKeys), std::end(kKeypadKeys), qtKey))
            return {*keysym};
        return {};
    }
    // Both sides number F1 to F35 without gaps, so the offset carries over: F12 is XKB_KEY_F1 +
    // 11.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return {uint32_t(XKB_KEY_F1 + (qtKey - Qt::Key_F1))};
    if (const auto keysym = lookup(std::begin(kNamedKeys), std::end(kNamedKeys), qtKey))
        return {*keysym};
    // Qt gives a key that types a character the character's code.
    if (qtKey >= 0x20 && qtKey < Qt::Key_Escape)
        return characterKeysyms(uint32_t(qtKey));
    return {};
}

// Qt reads a text of modifiers alone ("Ctrl", "Ctrl+Shift") as no key at all.
bool onlyModifiers(const QString &text)
{
    static const QStringList names{"ctrl", "control", "shift", "alt", "meta", "super", "num"};
    QStringList parts = text.split(QLatin1Char('+'));
    // "Ctrl+" splits into "Ctrl" and an empty part, which is dropped. "Ctrl++" names the plus key:
    // one empty part remains after the drop and fails the test below. A single part stays, as
    // all_of() is true for an empty list.
    if (parts.size() > 1 && parts.last().trimmed().isEmpty())
        parts.removeLast();
    return std::all_of(parts.cbegin(), parts.cend(),
                       [](const QString &part) { return names.contains(part.trimmed().toLower()); });
}

ParsedHotkey unusable(const QString &name, const char *reason)
{
    ParsedHotkey parsed;
    parsed.kind = ParsedHotkey::Kind::Unusable;
    // Both values go in with one arg() call, so a "%2" typed by the user is not taken for a
    // placeholder.
    parsed.warning = QStringLiteral("Global hotkey %1 cannot be grabbed: %2").arg(name, QLatin1String(reason));
    return parsed;
}

} // namespace

// The checks run from the text to the key: blank, several combinations, modifiers alone, no X key,
// then the typing rule. The first that fails decides the warning.
ParsedHotkey parseHotkey(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    const QKeySequence sequence = QKeySequence::fromString(hotkeyrule::withSuperAsMeta(text), QKeySequence::PortableText);
    if (sequence.count() > 1)
        return unusable(sequence.toString(QKeySequence::PortableText), "it has more than one key combination");
    // An empty sequence has no element to read, so it joins the keys Qt could not name.
    const int combined = sequence.isEmpty() ? int(Qt::Key_unknown) : sequence[0];
    // Ctrl+Alt+M is 0x0c00004d: key 0x4d, modifiers 0x0c000000.
    const int qtKey = combined & ~int(Qt::KeyboardModifierMask);
    const int qtModifiers = combined & int(Qt::KeyboardModifierMask);
    const bool modifierKey = std::find(std::begin(kModifierKeys), std::end(kModifierKeys), qtKey)
                             != std::end(kModifierKeys);
    if (modifierKey || (qtKey == Qt::Key_unknown && onlyModifiers(text)))
        return unusable(text.trimmed(), "a modifier alone is not a key combination");
    const QVector<uint32_t> keysyms = keysymsOf(qtKey, qtModifiers & Qt::KeypadModifier);
    // The group switch has no bit in the table below. Dropping it silently would grab a different
    // chord. An unknown key is reported by the typed text, as the sequence has no useful name for
    // it.
    if (qtKey == Qt::Key_unknown || keysyms.isEmpty() || (qtModifiers & Qt::GroupSwitchModifier))
        return unusable(qtKey == Qt::Key_unknown ? text.trimmed() : sequence.toString(QKeySequence::PortableText),
                        "X has no key of that name");

    // A grab would take the key from every program's typing.
    if (!hotkeyrule::leavesTypingAlone(qtKey | qtModifiers)) {
        ParsedHotkey parsed;
        parsed.kind = ParsedHotkey::Kind::Unusable;
        parsed.warning = QStringLiteral("Global hotkey %1 is not grabbed: %2")
                             .arg(sequence.toString(QKeySequence::PortableText), hotkeyrule::ruleText());
        return parsed;
    }

    ParsedHotkey parsed;
    parsed.kind = ParsedHotkey::Kind::Chord;
    // Qt's spelling, not the user's: "ctrl+alt+m" is logged as "Ctrl+Alt+M".
    parsed.chord.name = sequence.toString(QKeySequence::PortableText);
    // Keeps "Num", so a warning tells a keypad key from its twin on the main block.
    parsed.chord.keyName = QKeySequence(qtKey | (qtModifiers & Qt::KeypadModifier)).toString(QKeySequence::PortableText);
    parsed.chord.keysyms = keysyms;
    // The keypad bit is left out on purpose: it has already chosen the key symbols and is no
    // modifier held down.
    const std::pair<int, uint16_t> bits[] = {{Qt::ShiftModifier, kShift},
                                             {Qt::ControlModifier, kControl},
                                             {Qt::AltModifier, kAlt},
                                             {Qt::MetaModifier, kMeta}};
    for (const auto &[qt, x] : bits)
        if (qtModifiers & qt)
            parsed.chord.modifiers |= x;
    return parsed;
}

// X matches a grab's modifiers exactly, so a single grab would go dead whenever Num Lock changed.
QVector<Grab> grabsOf(const Chord &chord)
{
    return {{chord.modifiers, chord.name + QLatin1String(" without Num Lock")},
            {uint16_t(chord.modifiers | kNumLock), chord.name + QLatin1String(" with Num Lock")}};
}

QString noKeyWarning(const Chord &chord)
{
    return QStringLiteral("Global hotkey %1 is unavailable with this keyboard layout: no key gives %2")
        .arg(chord.name, chord.keyName);
}

QString refusalWarning(const Chord &chord, const QVector<bool> &refused)
{
    // `refused` follows the order of grabsOf(), and a missing entry counts as granted. {false,
    // true} names "Ctrl+Alt+M with Num Lock"; {true, true} names just "Ctrl+Alt+M". Call it with
    // at least one refusal, or the name comes out empty.
    const QVector<Grab> grabs = grabsOf(chord);
    QStringList names;
    for (int i = 0; i < grabs.size() && i < refused.size(); ++i)
        if (refused[i])
            names.append(grabs[i].name);
    const QString name = names.size() == grabs.size() ? chord.name : names.join(QLatin1String(", "));
    return QStringLiteral("Global hotkey %1 is in use by another program: cannot register it").arg(name);
}

} // namespace hotkey
