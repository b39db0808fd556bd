#pragma once

#include "manager/distinguished_students_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The honour roll of one school, "طلابنا المتميزون": the live list of its distinguished students,
// best average first, each with photo, name, graduation year and average; the manager adds entries
// through AddDistinguishedStudentDialog and removes them.
class ManagerDistinguishedStudentsPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString schoolId READ schoolId CONSTANT)
public:
    explicit ManagerDistinguishedStudentsPage(QString schoolId, QWidget *parent = nullptr);
    ~ManagerDistinguishedStudentsPage() override;

    QString schoolId() const { return m_schoolId; }
    // The records of the cards on screen, in their order (the stream's latest list).
    const QList<DistinguishedStudent> &shownStudents() const { return m_students; }

    QCoro::Task<> _addStudent();
    QCoro::Task<> _deleteStudent(DistinguishedStudent student);

Q_SIGNALS:
    // The body was drawn again: a list, the empty text or the stream's error.
    void bodyShown();
    void addFinished(bool added);
    void deleteFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showStudents(const QList<DistinguishedStudent> &students);
    void showBodyText(const QString &text, const QString &name);
    QWidget *studentCard(const DistinguishedStudent &student);
    void placeAddButton();

    const QString m_schoolId;
    QList<DistinguishedStudent> m_students;
    QSharedPointer<DistinguishedStudentsStream> m_stream;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_add = nullptr;
};

// The add dialog's content: name, average, graduation year and a square photo picked and cropped
// by the user. run() opens it modally (closed only by its buttons) and completes with true after a
// successful save, false on cancel.
class AddDistinguishedStudentDialog : public QWidget
{
    Q_OBJECT
public:
    static QCoro::Task<bool> run(QWidget *context, QString schoolId);

    AddDistinguishedStudentDialog(QString schoolId, QDialog *dialog);

    bool isSaving() const { return m_saving; }
    // The cropped photo's file; empty while none is chosen.
    QString imageFile() const { return m_imageFile; }

    QCoro::Task<> _pickAndCropImage();
    QCoro::Task<> _save();

Q_SIGNALS:
    // A pick, a save attempt or its refusal has ended (its message shown).
    void pickFinished();
    void saveFinished();

private:
    void refresh();
    QWidget *barContext() const;

    const QString m_schoolId;
    QDialog *const m_dialog;
    QString m_imageFile;
    bool m_saving = false;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_average = nullptr;
    QLineEdit *m_year = nullptr;
    QPushButton *m_photo = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

// The round photo of one honour-roll row: asks for the photo each time it is made; a person icon
// in a light circle while waiting, on failure and without a photo; the photo cropped to cover and
// clipped to the circle inside a thin gold ring otherwise.
class StudentImage : public QWidget
{
    Q_OBJECT
public:
    explicit StudentImage(QString imageId, int size = 86, QWidget *parent = nullptr);

    QString imageId() const { return m_imageId; }
    bool isLoading() const { return m_loading; }
    bool hasPhoto() const { return !m_photo.isNull(); }
    // The decoded photo; null while there is none.
    QPixmap photo() const { return m_photo; }

    QSize sizeHint() const override { return QSize(m_size, m_size); }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> load();

    const QString m_imageId;
    const int m_size;
    bool m_loading = true;
    QPixmap m_photo;
};
