#pragma once

#include <QString>
#include <functional>

class QUrl;

// Small services of the user interface that tests replace: leaving the application and opening
// links in other applications.
class NorvoUi
{
public:
    // Ends the application (the event loop's exit with 0), unless a handler was installed.
    static void closeApplication();
    static void setCloseApplicationHandler(std::function<void()> handler);

    // Opens a link (tel:, https:) in the system's application for it; false when none can.
    static bool openUrl(const QUrl &url);
    static void setOpenUrlHandler(std::function<bool(const QUrl &)> handler);
    // Whether some application of the system takes links of this scheme (web and mail links always
    // count); asked before offering links to other applications, such as navigation apps.
    static bool canOpenUrl(const QUrl &url);
    static void setCanOpenUrlHandler(std::function<bool(const QUrl &)> handler);

    // Loads Qt's own Arabic texts (file pickers, standard buttons, context menus) from Qt's
    // translations folder; false when they are not installed (Qt then speaks English).
    static bool installQtTranslations();

private:
    NorvoUi() = delete;
};
