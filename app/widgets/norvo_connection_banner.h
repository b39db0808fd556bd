#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QTimer;

// Wraps a screen's content and owns an offline notice over its top. It follows the document
// layer's connection reports; the notice shows only while its flag is set, which no report of this
// client sets (the layer reports online only), so the content is what the user sees.
class NorvoConnectionBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int offlineCountdownMs = 60000;

    explicit NorvoConnectionBanner(QWidget *child, QWidget *parent = nullptr);
    ~NorvoConnectionBanner() override;

    // One connection report: true means online.
    void report(bool online);

    QWidget *child() const { return m_child; }
    bool noticeShown() const { return m_noticeShown; }
    // The running offline countdown, if any (tests).
    QTimer *countdown() const { return m_countdown; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> follow();
    void setNoticeShown(bool shown);
    void place();

    QWidget *m_child = nullptr;
    QWidget *m_notice = nullptr;
    QPointer<QTimer> m_countdown;
    bool m_noticeShown = false;
};
