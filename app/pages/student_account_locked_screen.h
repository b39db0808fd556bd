#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class NorvoFadeEffect;
class QVariantAnimation;

// Shown instead of a student's home while the accounts department holds the account locked: a way
// to reach the accounts office, a check again after paying, and sign-out.
class StudentAccountLockedScreen : public QWidget
{
    Q_OBJECT
public:
    StudentAccountLockedScreen(QString phone, std::function<void()> onSignOut, std::function<void()> onRetry,
                               QWidget *parent = nullptr);
    ~StudentAccountLockedScreen() override;

    // The repeating pulse, 0 to 1 and back; it drives the badge, the payment strip and the backdrop.
    double pulse() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void callAccounts();
    void whatsAppAccounts();
    void setPulse(double value);
    void setEntrance(double t);
    void placeCard();

    QString m_phone;
    std::function<void()> m_onSignOut;
    std::function<void()> m_onRetry;
    QVariantAnimation *m_entrance = nullptr;
    QVariantAnimation *m_pulseAnimation = nullptr;
    NorvoFadeEffect *m_cardOpacity = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_cardSlot = nullptr;
    QWidget *m_badge = nullptr;
    QWidget *m_strip = nullptr;
    double m_pulse = 0;
    double m_cardOffset = 0; // fraction of the card's height below its place
    bool m_started = false;
};
