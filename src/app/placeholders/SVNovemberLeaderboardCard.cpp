/*
 * Lays out a title label that takes the spare width beside a button that runs the callback handed
 * to the constructor. Both texts are set in one routine, which runs at the end of construction and
 * again on each language change, so the card follows the interface language without being rebuilt.
 */
#include "app/placeholders/SVNovemberLeaderboardCard.h"

#include "net/Localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace skyvane {

SVNovemberLeaderboardCard::SVNovemberLeaderboardCard(std::optional<qint64> viewerID,
                                                     std::optional<QString> viewerRole,
                                                     std::function<void()> onParticipate, QWidget* parent)
    : QWidget(parent), viewerID_(viewerID), viewerRole_(std::move(viewerRole)),
      onParticipate_(std::move(onParticipate)), title_(new QLabel(this)),
      participate_(new QPushButton(this)) {
    setObjectName(QStringLiteral("SVNovemberLeaderboardCard"));
    setMaximumWidth(650);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    participate_->setObjectName(QStringLiteral("participateButton"));
    participate_->setAutoDefault(false);
    connect(participate_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so a card built without an
        // action ignores the click.
        if (onParticipate_)
            onParticipate_();
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title_, 1);
    layout->addWidget(participate_);
    // Label and button are created without text; this call gives them their first one.
    retranslate();
}

void SVNovemberLeaderboardCard::retranslate() {
    title_->setText(localizedText(QStringLiteral("11月传图活动")));
    participate_->setText(localizedText(QStringLiteral("去参与")));
}

void SVNovemberLeaderboardCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
