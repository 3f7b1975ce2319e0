#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QShortcut;
class QStackedLayout;

namespace skyvane {

// The client's navigation stack: a root page and the destinations pushed over it, each shown in
// place of the one below with a bar holding "‹ " and the title of the page below (the way back)
// and its own title. Alt+Left goes back too, wherever the keyboard is in the window. Pages below
// stay as they are while covered (shown, taking no input); a page that is left is deleted. Titles
// are Simplified Chinese keys shown through localizedText.
class MacNavigationStack : public QWidget {
    Q_OBJECT
public:
    explicit MacNavigationStack(QWidget* parent = nullptr);

    // Replaces the whole stack with a new root; the old pages are deleted.
    void setRoot(QWidget* root, QString titleKey);
    // Shows `page` over the current one; the stack takes it. A title from the server is shown as
    // it is (`translate` false).
    void push(QWidget* page, QString titleKey, bool translate = true);
    // Leaves the top page; false at the root.
    bool back();

    int depth() const { return int(pages_.size()); }
    QWidget* root() const;
    QWidget* currentPage() const;
    QString currentTitleKey() const;
    // The way back of the current page; none at the root.
    QPushButton* backButton() const;

    // The stack a widget is shown in, none outside any.
    static MacNavigationStack* enclosing(const QWidget* widget);
    // The stack Alt+Left takes back in `window`: the innermost one around the keyboard focus that
    // has a pushed page, else the innermost shown one that has; none when no pushed page shows.
    static MacNavigationStack* backTarget(QWidget* window);

Q_SIGNALS:
    void currentChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> frame; // the page itself at the root, else the bar and the page
        QPointer<QWidget> page;
        QString titleKey;
        bool translate = true;
        QPushButton* back = nullptr;
        QLabel* title = nullptr;
    };
    void retranslate();
    void syncShortcut();

    QStackedLayout* frames_;
    QList<Entry> pages_;
    QShortcut* backShortcut_;
};

// Pushes the destination onto the stack `from` is shown in. Outside a stack the destination is
// deleted and false is returned.
bool pushDestination(const QWidget* from, QWidget* destination, const QString& titleKey,
                     bool translate = true);

// A plain, chrome-less button whose content is laid out by its owner (set a layout on it) and
// which pushes a destination made on each click. Hovering tints it; Space and Return press it.
class MacNavigationLink : public QAbstractButton {
    Q_OBJECT
public:
    using Destination = std::function<QWidget*()>;

    MacNavigationLink(Destination destination, QString titleKey, QWidget* parent = nullptr,
                      bool translate = true);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Destination destination_;
    QString titleKey_;
    bool translate_;
};

// A link row as forms show it: the title (a label named "linkTitle" holding its key in the
// property "titleKey", for retranslation) and a chevron.
MacNavigationLink* makeTitledNavigationLink(MacNavigationLink::Destination destination,
                                            const QString& titleKey, const QString& objectName,
                                            QWidget* parent = nullptr);

} // namespace skyvane
