#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace skyvane {

// A titled section whose content folds away: the header is a button with a disclosure arrow that
// takes keyboard focus, so Tab reaches it and Space opens or closes it.
class MacCollapsibleSection : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
public:
    explicit MacCollapsibleSection(const QString& title, bool expanded = false, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);

    QToolButton* header() const { return header_; }
    // Where the section's content goes; it is hidden while the section is collapsed.
    QWidget* content() const { return content_; }
    QVBoxLayout* contentLayout() const { return contentLayout_; }

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void syncExpansion();

    bool expanded_;
    QToolButton* header_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
};

} // namespace skyvane
