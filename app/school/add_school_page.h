#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Adds a school or edits one: name, location, note, logo and the manager's name and e-mail. The
// fields other parts of the system write survive an edit (the save merges). Pops itself with true
// after a successful save.
class AddSchoolPage : public QWidget
{
    Q_OBJECT
public:
    // Asks the user for an image file; an empty path means cancelled. Tests replace it.
    using ImagePicker = std::function<QString(QWidget *parent)>;
    static void setImagePicker(ImagePicker picker);

    // The logo is at most this wide once picked; larger images are scaled down.
    static constexpr int maxLogoWidth = 1000;
    static constexpr int logoQuality = 80;
    // Files above this size are refused before they are decoded.
    static constexpr qint64 maxLogoFileBytes = 20 * 1024 * 1024;

    // Edit mode when a school id is given (its presence alone decides).
    AddSchoolPage(QString creatorId, QString creatorName, std::optional<QString> schoolId = std::nullopt,
                  QVariantMap school = {}, QWidget *parent = nullptr);
    ~AddSchoolPage() override;

    bool isEditMode() const { return m_schoolId.has_value(); }
    // The image shown: the picked one, else the stored one unless removed; none otherwise.
    std::optional<QImage> currentLogo() const;
    // The bytes written for a picked image file: decoded, scaled down to maxLogoWidth, encoded
    // again (JPEG at logoQuality, PNG when it has transparency). Throws NorvoError with the text
    // shown when the file is no image or too large.
    static QByteArray logoBytesFromFile(const QString &path);

private:
    void pickLogo();
    void removeLogo();
    QCoro::Task<> saveSchool();
    void setSaving(bool saving);
    void refreshLogo();

    const QString m_creatorId;
    const QString m_creatorName;
    const std::optional<QString> m_schoolId;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_location = nullptr;
    QLineEdit *m_managerName = nullptr;
    QLineEdit *m_managerEmail = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_logo = nullptr;
    QPushButton *m_pick = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_save = nullptr;

    std::optional<QByteArray> m_pickedLogo;
    QString m_storedLogo;
    QString m_storedLogoPath;
    bool m_logoRemoved = false;
    bool m_saving = false;
};
