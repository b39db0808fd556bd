#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>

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
    const QString m_title;
    const Builder m_builder;
};
