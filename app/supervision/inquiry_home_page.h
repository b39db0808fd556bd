#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// One school of the reception desk: its id and display name.
struct InquirySchool
{
    QString id;
    QString name;
};

// The home of a reception-desk account: the schools the desk is linked to (read once when the home
// starts), each opening the school's teacher attendance screen, and sign-out.
class InquiryHomePage : public QWidget
{
    Q_OBJECT
public:
    explicit InquiryHomePage(QVariantMap profile, QWidget *parent = nullptr);
    ~InquiryHomePage() override;

    const QVariantMap &profile() const { return m_profile; }

    // The desk's schools among the schools documents: those whose trimmed id (the document id, else
    // its id field) is one of the desk's, named by name, else schoolName, else "مدرسة", by name in
    // code-unit order.
    static QList<InquirySchool> schoolsOf(const QList<QVariantMap> &schools, const QStringList &deskSchoolIds);

    QCoro::Task<QList<InquirySchool>> _loadSchools();

Q_SIGNALS:
    // The school list is shown, or its failure (tests wait on it).
    void loaded();

private:
    QCoro::Task<> load();
    void showSchools(const QList<InquirySchool> &schools);
    void showMessage(QLabel *message);
    QWidget *schoolCard(const InquirySchool &school);

    const QVariantMap m_profile;
    QWidget *m_loading = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_body = nullptr;
    QToolButton *m_signOut = nullptr;
};
