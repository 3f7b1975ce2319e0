/*
 * Folds a content widget away under a checkable header button. A click toggles the button, which
 * calls setExpanded(); that stores the state, lets syncExpansion() copy it to the check mark,
 * arrow and content, and only then emits expandedChanged. Clicks and calls from code share this
 * path, with expanded_ as the state that the widgets follow.
 */
#include "ui/MacCollapsibleSection.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

MacCollapsibleSection::MacCollapsibleSection(const QString& title, bool expanded, QWidget* parent)
    : QWidget(parent), expanded_(expanded), header_(new QToolButton()), content_(new QWidget()),
      contentLayout_(new QVBoxLayout(content_)) {
    header_->setObjectName(QStringLiteral("collapsibleHeader"));
    header_->setText(title);
    header_->setCheckable(true);
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A tool button does not take Tab focus by default; a section header must.
    header_->setFocusPolicy(Qt::StrongFocus);
    // The header fills the row, so a click anywhere along it works.
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(header_, &QToolButton::toggled, this, &MacCollapsibleSection::setExpanded);

    content_->setObjectName(QStringLiteral("collapsibleContent"));
    contentLayout_->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(content_);
    // setExpanded() would return early here, as expanded_ already holds the value, and leave the
    // arrow and content unset.
    syncExpansion();
}

QString MacCollapsibleSection::title() const {
    return header_->text();
}

void MacCollapsibleSection::setTitle(const QString& title) {
    header_->setText(title);
}

void MacCollapsibleSection::setExpanded(bool expanded) {
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    syncExpansion();
    Q_EMIT expandedChanged(expanded_);
}

void MacCollapsibleSection::syncExpansion() {
    // Setting the check mark from code must not come back through toggled as if it were a click.
    // The block ends with this function.
    const QSignalBlocker quiet(header_);
    header_->setChecked(expanded_);
    header_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded_);
}

} // namespace skyvane
