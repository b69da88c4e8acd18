#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

// The dialog's rows as the user sees them, read from its layout top to
// bottom: a row's caption is its label or the check box's own text, and its
// editor the widget right after the label. The button row has no label and
// is left out.
struct DialogRow {
    QString caption;
    QWidget *editor = nullptr;
};

inline QList<DialogRow> dialogRows(QDialog *dialog)
{
    QList<DialogRow> rows;
    QLayout *layout = dialog->layout();
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (auto *box = qobject_cast<QCheckBox *>(item->widget())) {
            rows.append({box->text(), box});
        } else if (QLayout *row = item->layout(); row && row->count() >= 2) {
            if (auto *label = qobject_cast<QLabel *>(row->itemAt(0)->widget()))
                rows.append({label->text(), row->itemAt(1)->widget()});
        }
    }
    return rows;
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

// The push button with this text in the dialog's last row.
inline QPushButton *buttonFor(QDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == text)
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
