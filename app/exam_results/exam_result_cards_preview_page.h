#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class NorvoPdfPagesView;
class QLabel;
class QPushButton;

// The result cards' PDF on screen, with saving and printing in the page bar. Each of the viewer,
// saving and printing runs the builder afresh.
class ExamResultCardsPreviewPage : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QByteArray()>;

    ExamResultCardsPreviewPage(QString title, Builder builder, QWidget *parent = nullptr);
    ~ExamResultCardsPreviewPage() override;

    const QString &title() const { return m_title; }

private:
    void buildUi();
    // The builder's bytes on screen, or its error in place of the pages.
    void showPages();
    // The builder's bytes, or nothing after telling the user why.
    std::optional<QByteArray> buildForAction();
    void setActionsEnabled(bool enabled);
    QCoro::Task<> download();
    QCoro::Task<> print();
    // Builds the document and saves or prints it, one at a time; a failure shows in the bar.
    enum class Action { Save, Print };
    QCoro::Task<> runAction(Action action);

    const QString m_title;
    const Builder m_builder;
    NorvoPdfPagesView *m_pages = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_downloadButton = nullptr;
    QPushButton *m_printButton = nullptr;
};
