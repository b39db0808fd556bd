#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

// The bar over a pushed screen: "رجوع", which pops the screen (`<name>Back`), and its title
// (`<name>Title`, plain text) centred over the page.
class DovranePageBar
{
public:
    static QHBoxLayout *create(QWidget *page, const QString &title, const QString &name, QLabel **titleLabel = nullptr);

private:
    DovranePageBar() = delete;
};
