#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QPair>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

// A text without its mnemonic's marker ("&Max Radius:" is "Max Radius:").
inline QString withoutMnemonic(const QString &text)
{
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text.at(i);
    }
    return plain;
}

// The letter a text's mnemonic takes, in lower case; null without one.
inline QChar mnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

// The dialog's rows as the user sees them, read from its layout top to
// bottom: a row's caption is its label or the check box's own text, without
// the mnemonic's marker (`text` keeps it), and its editor the widget right
// after the label. The button row has no label and is left out.
struct DialogRow {
    QString caption;
    QWidget *editor = nullptr;
    QString text;
};

inline QList<DialogRow> dialogRows(QDialog *dialog)
{
    QList<DialogRow> rows;
    QLayout *layout = dialog->layout();
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (auto *box = qobject_cast<QCheckBox *>(item->widget())) {
            rows.append({withoutMnemonic(box->text()), box, box->text()});
        } else if (QLayout *row = item->layout(); row && row->count() >= 2) {
            if (auto *label = qobject_cast<QLabel *>(row->itemAt(0)->widget()))
                rows.append({withoutMnemonic(label->text()), row->itemAt(1)->widget(), label->text()});
        }
    }
    return rows;
}

// Every label and button with a text, and the letter of its mnemonic.
inline QList<QPair<QString, QChar>> mnemonics(QDialog *dialog)
{
    QList<QPair<QString, QChar>> found;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty() && label->buddy())
            found.append({label->text(), mnemonicOf(label->text())});
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        found.append({button->text(), mnemonicOf(button->text())});
    return found;
}

inline QWidget *editorFor(QDialog *dialog, const QString &caption)
{
    for (const DialogRow &row : dialogRows(dialog))
        if (row.caption == caption)
            return row.editor;
    return nullptr;
}

inline QSpinBox *spinBoxFor(QDialog *dialog, const QString &caption)
{
    return qobject_cast<QSpinBox *>(editorFor(dialog, caption));
}

// The push button with this text (less its mnemonic's marker).
inline QPushButton *buttonFor(QDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (withoutMnemonic(button->text()) == text)
            return button;
    return nullptr;
}

// What an editor shows, as one number: a spin box's value, the combo box's
// current index, a check box's state as 0 or 1.
inline int shownValue(QWidget *editor)
{
    if (auto *spinBox = qobject_cast<QSpinBox *>(editor))
        return spinBox->value();
    if (auto *comboBox = qobject_cast<QComboBox *>(editor))
        return comboBox->currentIndex();
    if (auto *checkBox = qobject_cast<QCheckBox *>(editor))
        return checkBox->isChecked() ? 1 : 0;
    return INT_MIN;
}
