// The school, grade and section fields of the daily attendance screen: each a drop-down over a live
// list, with a thin progress bar in its place until the first list arrives (and for good when the
// list cannot be read). The current choice shows only while it is among the options.
#include "attendance/manager_general_attendance_page.h"

#include "services/norvo_document_store.h"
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

// Data comes in through follow(): each result of the stream is turned into key and label pairs and
// given to fill(), which rebuilds the box. A pick goes out through the Chosen callback, as the
// class declares no signals of its own. The key identifies an option across updates; the label is
// only what the user sees.
class GeneralAttendanceChoiceField : public QWidget
{
public:
    using Chosen = std::function<void(const QString &key, const QString &label)>;

    // chosen is the key to preselect, empty for none; it takes effect when the first list arrives.
    // onChosen is called without a null check, so it must hold a function.
    GeneralAttendanceChoiceField(const QString &title, const QString &objectName, QString chosen, Chosen onChosen)
        : m_objectName(objectName), m_chosen(std::move(chosen)), m_onChosen(std::move(onChosen))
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
        // An equal minimum and maximum make Qt show a busy indicator instead of a percentage.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(4);
        column->addWidget(m_progress);
        column->addWidget(m_box);

        connect(m_box, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || index >= m_choices.size())
                return;
            // Copied rather than bound by reference, so key and label stay valid even if m_choices
            // is replaced while the callback runs.
            const auto [key, label] = m_choices.at(index);
            // Stored before the callback, so that a later fill() selects the new choice and not
            // the old one.
            m_chosen = key;
            m_onChosen(key, label); // may replace the fields below this one, never this one
        });
    }

    // The options follow a query's live results.
    void follow(const Query &query, std::function<GeneralAttendanceChoices(const QuerySnapshot &)> choicesOf)
    {
        auto stream = query.snapshots();
        connect(stream.data(), &QuerySnapshotStream::snapshot, this,
                [this, choicesOf = std::move(choicesOf)](const QuerySnapshot &snapshot) { fill(choicesOf(snapshot)); });
        connect(stream.data(), &QuerySnapshotStream::error, this, &GeneralAttendanceChoiceField::reportFailure);
        // The field has to hold the stream, since the local pointer ends with this call.
        m_stream = std::move(stream);
    }

    // The options follow a live list of the document layer.
    void follow(QSharedPointer<NorvoCollectionStream> stream,
                std::function<GeneralAttendanceChoices(const QList<QVariantMap> &)> choicesOf)
    {
        connect(stream.data(), &NorvoCollectionStream::documents, this,
                [this, choicesOf = std::move(choicesOf)](const QList<QVariantMap> &documents) {
                    fill(choicesOf(documents));
                });
        connect(stream.data(), &NorvoCollectionStream::error, this, &GeneralAttendanceChoiceField::reportFailure);
        m_stream = std::move(stream);
    }

private:
    // Replaces all options on each update while keeping the user's choice by key, not by position.
    // It also swaps the progress bar for the box, which changes nothing after the first call.
    void fill(GeneralAttendanceChoices choices)
    {
        m_choices = std::move(choices);
        // Clearing and refilling the box changes its current index; blocking its signals keeps
        // those steps from reaching listeners.
        const QSignalBlocker blocker(m_box);
        m_box->clear();
        int current = -1;
        for (const auto &[key, label] : std::as_const(m_choices)) {
            // count() is read before the item is added, so it equals that item's index: with
            // options A, B, C and B chosen, it is 1. The first match wins. With no match the index
            // stays -1 and the placeholder shows, but m_chosen is kept, so the choice returns if a
            // later list holds it again.
            if (current < 0 && !m_chosen.isEmpty() && key == m_chosen)
                current = m_box->count();
            m_box->addItem(label, key);
        }
        m_box->setCurrentIndex(current);
        m_progress->hide();
        m_box->show();
    }

    // Only logs. Options that arrived earlier stay in the box and can still be picked.
    void reportFailure(const QString &message)
    {
        qDebug().noquote() << "ManagerGeneralAttendancePage:" << m_objectName << message;
    }

    const QString m_objectName;
    QString m_chosen;
    const Chosen m_onChosen;
    // Same order as the rows of the box, so the index from activated can be used on this list
    // directly.
    GeneralAttendanceChoices m_choices;
    QSharedPointer<QObject> m_stream; // released with the field: the subscription ends
    QComboBox *m_box = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace

// Built from its arguments alone, so the same school, student and day give the same id each time.
// For example, s1, u7 and day d give "daily_s1_u7_d".
QString ManagerGeneralAttendancePage::dailyRowId(const QString &schoolId, const QString &studentId,
                                                 const QString &dayKey)
{
    return u"daily_"_s + schoolId + u'_' + studentId + u'_' + dayKey;
}

// Makes the key that matchesSectionChoice takes apart again, so both have to change together. Id
// 12 with name أ gives the key "section:12:أ" and the label أ. A student whose section name is
// empty or "غير محدد" goes under kNoSection, even if the record has a section id.
std::pair<QString, QString> ManagerGeneralAttendancePage::sectionChoiceOf(const QVariantMap &student)
{
    const QString id = RecordText::of(student, u"sectionId"_s).trimmed();
    const QString name = RecordText::of(student, u"sectionName"_s).trimmed();
    if (name.isEmpty() || name == u"غير محدد"_s)
        return {kNoSection, u"بدون شعبة"_s};
    return {u"section:"_s + id + u':' + name, name};
}

// Unlike the list in the export dialog, this one has no "all sections" entry and is sorted by
// label. Duplicates are judged by key, so two sections with the same name but different ids remain
// two entries, in the order read.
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
    // Applies the same name test as sectionChoiceOf, so the students behind the "no section" entry
    // are the ones it matches.
    if (key == kNoSection)
        return sectionName.isEmpty() || sectionName == u"غير محدد"_s;
    const QStringList pieces = key.split(u':');
    // A section key splits into at least three pieces: the prefix, the id and the name. Anything
    // shorter matches no student.
    if (pieces.size() < 3)
        return false;
    const QString id = pieces.at(1);
    // The name may contain colons itself, so all pieces after the id are joined again:
    // "section:12:a:b" gives the name "a:b".
    const QString name = pieces.mid(2).join(u':');
    // Either the id or the name is enough. The key "section:12:أ" matches a student with id 12
    // under another name, and also one with id 9 named أ. An empty id is not compared, so two
    // missing ids do not count as a match.
    return (!id.isEmpty() && id == RecordText::of(student, u"sectionId"_s).trimmed()) || sectionName == name;
}

// Wraps the new layout in a widget of its own, so its contents can be replaced without disturbing
// what surrounds it in the column. Callers reach that widget through the returned layout's
// parentWidget().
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
    // Copied into the handler below, so filtering a later snapshot does not reach back into the
    // page.
    const ManagerAttendanceScope scope = m_scope;
    auto *field = new GeneralAttendanceChoiceField(u"المدرسة"_s, objectName, std::move(chosenId), std::move(onChosen));
    field->follow(NorvoFirestoreCompat::instance().collection(u"schools"_s), [scope](const QuerySnapshot &snapshot) {
        GeneralAttendanceChoices schools;
        for (const QueryDocumentSnapshot &school : snapshot.documents()) {
            if (scope.schoolAllowed(school.id()))
                schools.append({school.id(), RecordText::of(school.data(), u"name"_s)});
        }
        // Sorted by name only; schools of the same name keep the order of the snapshot.
        std::stable_sort(schools.begin(), schools.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        return schools;
    });
    return field;
}

// The grade name serves as both key and label, so the callback gets one string. Students without a
// grade name add no option, and the field has no parent until the caller places it.
QWidget *ManagerGeneralAttendancePage::gradeField(const QString &objectName, QString schoolId, QString chosenGrade,
                                                  std::function<void(QString)> onChosen)
{
    auto *field = new GeneralAttendanceChoiceField(
        u"الصف"_s, objectName, std::move(chosenGrade),
        [onChosen = std::move(onChosen)](const QString &name, const QString &) { onChosen(name); });
    // A school's students for their grade names alone: the rest of each record never travels.
    field->follow(NorvoDocumentStore::streamFields(u"students"_s, {{u"schoolId"_s, schoolId}}, {u"gradeName"_s}),
                  [](const QList<QVariantMap> &students) {
                      QSet<QString> seen;
                      QStringList names;
                      for (const QVariantMap &student : students) {
                          const QString name = RecordText::of(student, u"gradeName"_s).trimmed();
                          if (!name.isEmpty() && !seen.contains(name)) {
                              seen.insert(name);
                              names << name;
                          }
                      }
                      std::sort(names.begin(), names.end());
                      GeneralAttendanceChoices grades;
                      for (const QString &name : std::as_const(names))
                          grades.append({name, name});
                      return grades;
                  });
    return field;
}

// One stream feeds both the section options and the caller's student list, so the two come from
// the same result. The chosen key has the form made by sectionChoiceOf.
QWidget *ManagerGeneralAttendancePage::sectionField(const QString &objectName, QString schoolId, QString gradeName,
                                                    QString chosenKey, std::function<void(QString)> onChosen,
                                                    std::function<void(QList<NorvoDoc>)> onStudents)
{
    auto *field = new GeneralAttendanceChoiceField(
        u"الشعبة أو الصف مباشرة"_s, objectName, std::move(chosenKey),
        [onChosen = std::move(onChosen)](const QString &key, const QString &) { onChosen(key); });
    // The fields the section choices, the list and its saved rows take: what else a record holds
    // never travels.
    const QStringList fields{u"fullName"_s, u"gradeId"_s, u"sectionId"_s, u"sectionName"_s, u"userUid"_s};
    field->follow(NorvoDocumentStore::streamFields(u"students"_s,
                                                   {{u"schoolId"_s, schoolId}, {u"gradeName"_s, gradeName}}, fields),
                  [onStudents = std::move(onStudents)](const QList<QVariantMap> &documents) {
                      // onStudents may be empty. It gets the whole list on each update, before
                      // this field's options are refilled, so it must not delete the field.
                      if (onStudents) {
                          QList<NorvoDoc> students;
                          students.reserve(documents.size());
                          for (const QVariantMap &student : documents)
                              students << NorvoDoc{RecordText::documentId(student), student};
                          onStudents(std::move(students));
                      }
                      return sectionChoices(documents);
                  });
    return field;
}
