#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The system administrator publishes a new Windows installer: the next version is suggested, an
// installer file is picked, notes and the mandatory flag are set, and the release goes out.
class SystemUpdateManagementPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxCardWidth = 620;

    // The path of the file the user chose, or an empty text when the picker was cancelled.
    using FilePicker = std::function<QString(QWidget *parent)>;

    explicit SystemUpdateManagementPage(QWidget *parent = nullptr);
    ~SystemUpdateManagementPage() override;

    // Replaces the platform's file picker (tests); an empty picker puts it back.
    static void setFilePicker(FilePicker picker);

    bool isBusy() const { return m_busy; }
    QString pickedFileName() const { return m_pickedName; }

Q_SIGNALS:
    // A press of the publish button has been handled.
    void publishFinished(bool published);

private:
    QCoro::Task<> suggestVersion();
    void pickFile();
    QCoro::Task<> publish();
    void refresh();

    QLineEdit *m_version = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QCheckBox *m_mandatory = nullptr;
    QPushButton *m_fileButton = nullptr;
    QPushButton *m_publishButton = nullptr;
    QTimer *m_spinner = nullptr;
    int m_spinAngle = 0;

    QString m_pickedName;
    QByteArray m_pickedBytes;
    bool m_busy = false;
};
