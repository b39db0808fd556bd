#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class NorvoCollectionStream;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The system administrator's screen for the schools' letterhead PDFs: for the chosen school, one
// card per template kind to upload (or replace) and to delete that kind's template. It is the only
// writer of the schools' "pdfTemplates" records and of their pieces.
class PdfTemplateManagementPage : public QWidget
{
    Q_OBJECT
public:
    // A file the administrator picked. A file over the upload limit is not read: its size comes in
    // unreadSize.
    struct PickedFile
    {
        QString name;
        QByteArray bytes;
        qint64 unreadSize = 0;
    };
    // Nothing when the administrator cancels.
    using FilePicker = std::function<std::optional<PickedFile>(QWidget *context)>;

    explicit PdfTemplateManagementPage(QWidget *parent = nullptr);
    ~PdfTemplateManagementPage() override;

    // Replaces the file dialog (tests); an empty picker puts the dialog back.
    static void setFilePicker(FilePicker picker);

private:
    struct Card
    {
        QString kind;
        QLabel *file = nullptr;
        QPushButton *upload = nullptr;
        QPushButton *remove = nullptr;
        QProgressBar *uploadBusy = nullptr;
        QProgressBar *removeBusy = nullptr;
    };

    void buildContent();
    void showSchools(QList<QVariantMap> schools);
    void showError(const QString &message);
    void refresh();
    bool isBusy() const;
    // The school the cards act on: the chosen one while it is listed, else the first.
    std::optional<QVariantMap> shownSchool() const;
    QCoro::Task<> uploadTemplate(QVariantMap school, QString kind);
    QCoro::Task<> deleteTemplate(QVariantMap school, QString kind);

    QSharedPointer<NorvoCollectionStream> m_stream;
    QList<QVariantMap> m_schools;
    QString m_selectedSchoolId;
    QHash<QString, bool> m_uploading;
    QHash<QString, bool> m_deleting;

    QProgressBar *m_loading = nullptr;
    QLabel *m_message = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QComboBox *m_picker = nullptr;
    QList<Card> m_cards;
};
