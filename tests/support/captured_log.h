/*
 * Collects the text of Qt's log messages by installing its own message handler for the lifetime of
 * an object, then puts the previous handler back. The handler is a plain function without an
 * object, so it reaches the list through a shared static pointer.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Messages written to the debug output while it lives.
class CapturedLog
{
public:
    CapturedLog() { s_lines = &m_lines; m_previous = qInstallMessageHandler(&CapturedLog::handle); }
    ~CapturedLog() { qInstallMessageHandler(m_previous); s_lines = nullptr; }
    // Not copyable, since s_lines points into this very object.
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &part) const
    {
        for (const QString &line : m_lines)
            if (line.contains(part))
                return true;
        return false;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines)
            *s_lines << text;
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
