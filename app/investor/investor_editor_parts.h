#pragma once

#include <QString>

class DovraneBusyRing;
class QIcon;
class QPushButton;
class QWidget;

// What the payroll's editor screens build alike: a field's label with its icon before it, and the
// filled "حفظ" button that carries a busy ring while the record is written.
class InvestorEditorParts
{
public:
    static QWidget *fieldLabel(const QIcon &icon, const QString &text, QWidget *buddy, QWidget *parent);
    // `name`Save, with its ring `name`Saving (stopped) in *busy.
    static QPushButton *saveButton(const QString &name, QWidget *parent, DovraneBusyRing **busy);
    // While saving the button takes no tap and the ring stands in for its icon.
    static void setSaving(QPushButton *save, DovraneBusyRing *busy, bool saving);

private:
    InvestorEditorParts() = delete;
};
