#include "settings/HotkeyRule.h"

#include <QRegularExpression>
#include <Qt>

namespace hotkeyrule {

bool typesNothing(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Pause:
    case Qt::Key_Print:
    case Qt::Key_SysReq:
    case Qt::Key_ScrollLock:
        return true;
    default:
        break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return true;
    // Qt numbers the multimedia and launch keys (the X server's XF86 keys)
    // from Back on; Help and Menu come before them, and the input method and
    // dead keys, which do type, after.
    return qtKey >= Qt::Key_Back && qtKey < Qt::Key_Multi_key;
}

bool leavesTypingAlone(int chord)
{
    const int held = chord & int(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held != 0 || typesNothing(chord & ~int(Qt::KeyboardModifierMask));
}

QString ruleText()
{
    return QStringLiteral("a hotkey needs Ctrl, Alt or Super unless its key types nothing "
                          "(F1-F35, Pause, Print, Scroll Lock, media keys)");
}

QString withSuperAsMeta(const QString &text)
{
    // Not shared: the listener's thread and the GUI thread both read texts.
    const QRegularExpression super(QStringLiteral("(^|\\+)\\s*super\\s*\\+"),
                                   QRegularExpression::CaseInsensitiveOption);
    return QString(text).replace(super, QStringLiteral("\\1Meta+"));
}

} // namespace hotkeyrule
