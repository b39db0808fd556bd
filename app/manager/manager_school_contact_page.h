#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The contact block of one school (three phones and a location), which the school's students see
// on their about-our-school screen. It reads the school's record once and writes only through the
// backend's procedure; after a save it shows what it sent, not a fresh read.
class ManagerSchoolContactPage : public QWidget
{
    Q_OBJECT
    // The opener's arguments, readable as properties by whoever opened the screen.
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
    Q_PROPERTY(QString schoolName READ schoolName CONSTANT)
public:
    static constexpr int minPhoneDigits = 10;

    ManagerSchoolContactPage(QString schoolId, QString schoolName, QWidget *parent = nullptr);
    ~ManagerSchoolContactPage() override;

    // Digits (0 to 9) and plus signs only, in their order, trimmed.
    static QString _cleanPhone(const QString &text);
    // Empty, or with 10 digits at least (plus signs do not count).
    static bool _validPhone(const QString &cleaned);

    const QString &schoolId() const { return m_schoolId; }
    const QString &schoolName() const { return m_schoolName; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    // The name the header shows: the record's, else the one passed.
    QString shownName() const;

    QCoro::Task<> _save();

Q_SIGNALS:
    // The first read has ended, well or not.
    void loadFinished();
    // A save that was sent has been answered or has failed.
    void saveFinished(bool saved);

private:
    QCoro::Task<> _load();
    QLineEdit *phoneField(const QString &objectName, const QString &label, const QIcon &icon);
    void setSaving(bool saving);

    const QString m_schoolId;
    const QString m_schoolName;
    bool m_loading = true;
    bool m_saving = false;
    QString m_shownName;

    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_accounts = nullptr;
    QLineEdit *m_transport = nullptr;
    QLineEdit *m_inquiries = nullptr;
    QPlainTextEdit *m_location = nullptr;
    QPushButton *m_saveButton = nullptr;
    QProgressBar *m_saveRing = nullptr;
};
