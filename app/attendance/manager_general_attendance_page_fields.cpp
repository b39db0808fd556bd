// The school, grade and section fields of the daily attendance screen: each a drop-down over a live
// list, with a thin progress bar in its place until the first list arrives (and for good when the
// list cannot be read). The current choice shows only while it is among the options.
#include "attendance/manager_general_attendance_page.h"

#include "services/norvo_firestore_compat.h"
#include "ui/norvo_widget_kit.h"
#include "utils/record_text.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using GeneralAttendanceChoices = QList<std::pair<QString, QString>>; // key, label

class GeneralAttendanceChoiceField : public QWidget
{
public:
    using ChoicesOf = std::function<GeneralAttendanceChoices(const QuerySnapshot &)>;
    using Chosen = std::function<void(const QString &key, const QString &label)>;

    GeneralAttendanceChoiceField(const Query &query, const QString &title, const QString &objectName, QString chosen,
                                 ChoicesOf choicesOf, Chosen onChosen)
        : m_chosen(std::move(chosen)), m_choicesOf(std::move(choicesOf)), m_onChosen(std::move(onChosen))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        m_box = new QComboBox(this);
        m_box->setObjectName(objectName);
        m_box->setPlaceholderText(title);
        m_box->setLayoutDirection(Qt::RightToLeft);
        m_box->hide();
        column->addWidget(NorvoWidgetKit::fieldLabel(title, m_box, this));
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(objectName + u"Loading"_s);
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(4);
        column->addWidget(m_progress);
        column->addWidget(m_box);

        connect(m_box, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || index >= m_choices.size())
                return;
            const auto [key, label] = m_choices.at(index);
            m_chosen = key;
            m_onChosen(key, label); // may replace the fields below this one, never this one
        });

        m_stream = query.snapshots();
        connect(m_stream.data(), &QuerySnapshotStream::snapshot, this, [this](const QuerySnapshot &snapshot) {
            fill(m_choicesOf(snapshot));
        });
        connect(m_stream.data(), &QuerySnapshotStream::error, this, [name = objectName](const QString &message) {
            qDebug().noquote() << "ManagerGeneralAttendancePage:" << name << message;
        });
    }

private:
    void fill(GeneralAttendanceChoices choices)
    {
        m_choices = std::move(choices);
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        int current = -1;
        for (const auto &[key, label] : std::as_const(m_choices)) {
            if (current < 0 && !m_chosen.isEmpty() && key == m_chosen)
                current = m_box->count();
            m_box->addItem(label, key);
        }
        m_box->setCurrentIndex(current);
        m_progress->hide();
        m_box->show();
    }

    QString m_chosen;
    const ChoicesOf m_choicesOf;
    const Chosen m_onChosen;
    GeneralAttendanceChoices m_choices;
    QSharedPointer<QuerySnapshotStream> m_stream; // released with the field: the subscription ends
    QComboBox *m_box = nullptr;
    QProgressBar *m_progress = nullptr;
};

QList<QVariantMap> generalAttendanceDataOf(const QuerySnapshot &snapshot)
{
    QList<QVariantMap> out;
    out.reserve(snapshot.size());
    for (const QueryDocumentSnapshot &document : snapshot.documents())
        out << document.data();
    return out;
}

} // namespace

QString ManagerGeneralAttendancePage::dailyRowId(const QString &schoolId, const QString &studentId,
                                                 const QString &dayKey)
{
    return u"daily_"_s + schoolId + u'_' + studentId + u'_' + dayKey;
}

std::pair<QString, QString> ManagerGeneralAttendancePage::sectionChoiceOf(const QVariantMap &student)
{
    const QString id = RecordText::of(student, u"sectionId"_s).trimmed();
    const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
    if (name.isEmpty() || name == u"غير محدد"_s)
        return {kNoSection, u"بدون شعبة"_s};
    return {u"section:"_s + id + u':' + name, name};
}

QList<std::pair<QString, QString>> ManagerGeneralAttendancePage::sectionChoices(const QList<QVariantMap> &students)
{
    GeneralAttendanceChoices choices;
    QSet<QString> keys;
    for (const QVariantMap &student : students) {
        auto choice = sectionChoiceOf(student);
        if (keys.contains(choice.first))
            continue;
        keys.insert(choice.first);
        choices.append(std::move(choice));
    }
    std::stable_sort(choices.begin(), choices.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return choices;
}

bool ManagerGeneralAttendancePage::matchesSectionChoice(const QVariantMap &student, const QString &key)
{
    const QString sectionName = RecordText::of(student, u"sectionName"_s).trimmed();
    if (key == kNoSection)
        return sectionName.isEmpty() || sectionName == u"غير محدد"_s;
    const QStringList pieces = key.split(u':');
    if (pieces.size() < 3)
        return false;
    const QString id = pieces.at(1);
    const QString name = pieces.mid(2).join(u':');
    return (!id.isEmpty() && id == RecordText::of(student, u"sectionId"_s).trimmed()) || sectionName == name;
}

QVBoxLayout *ManagerGeneralAttendancePage::addSlot(QVBoxLayout *column)
{
    auto *host = new QWidget;
    host->setAttribute(Qt::WA_TranslucentBackground);
    auto *slot = new QVBoxLayout(host);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(10);
    column->addWidget(host);
    return slot;
}

QWidget *ManagerGeneralAttendancePage::schoolField(const QString &objectName, QString chosenId,
                                                   std::function<void(QString, QString)> onChosen)
{
    const ManagerAttendanceScope scope = m_scope;
    return new GeneralAttendanceChoiceField(
        NorvoFirestoreCompat::instance().collection(u"schools"_s), u"المدرسة"_s, objectName, std::move(chosenId),
        [scope](const QuerySnapshot &snapshot) {
            GeneralAttendanceChoices schools;
            for (const QueryDocumentSnapshot &school : snapshot.documents()) {
                if (scope.schoolAllowed(school.id()))
                    schools.append({school.id(), RecordText::of(school.data(), u"name"_s)});
            }
            std::stable_sort(schools.begin(), schools.end(),
                             [](const auto &a, const auto &b) { return a.second < b.second; });
            return schools;
        },
        std::move(onChosen));
}

QWidget *ManagerGeneralAttendancePage::gradeField(const QString &objectName, QString schoolId, QString chosenGrade,
                                                  std::function<void(QString)> onChosen)
{
    return new GeneralAttendanceChoiceField(
        NorvoFirestoreCompat::instance().collection(u"students"_s).where(u"schoolId"_s, schoolId), u"الصف"_s,
        objectName, std::move(chosenGrade),
        [](const QuerySnapshot &snapshot) {
            QStringList names;
            for (const QVariantMap &student : generalAttendanceDataOf(snapshot)) {
                const QString name = RecordText::of(student, u"gradeName"_s).trimmed();
                if (!name.isEmpty() && !names.contains(name))
                    names << name;
            }
            std::sort(names.begin(), names.end());
            GeneralAttendanceChoices grades;
            for (const QString &name : std::as_const(names))
                grades.append({name, name});
            return grades;
        },
        [onChosen = std::move(onChosen)](const QString &name, const QString &) { onChosen(name); });
}

QWidget *ManagerGeneralAttendancePage::sectionField(const QString &objectName, QString schoolId, QString gradeName,
                                                    QString chosenKey, std::function<void(QString)> onChosen)
{
    return new GeneralAttendanceChoiceField(
        NorvoFirestoreCompat::instance()
            .collection(u"students"_s)
            .where(u"schoolId"_s, schoolId)
            .where(u"gradeName"_s, gradeName),
        u"الشعبة أو الصف مباشرة"_s, objectName, std::move(chosenKey),
        [](const QuerySnapshot &snapshot) { return sectionChoices(generalAttendanceDataOf(snapshot)); },
        [onChosen = std::move(onChosen)](const QString &key, const QString &) { onChosen(key); });
}
