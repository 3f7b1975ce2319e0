/*
 * Shows the legal documents with a consent box and passes the member's actions to the model. The
 * widget decides nothing itself: clicks and ticks go to the model, its changed signal leads to
 * sync(), and sync() copies the whole state back into the controls. Fixed texts are kept apart in
 * retranslate(), so a language change leaves the tick and the error alone.
 */
#include "account/MacTermsGate.h"

#include "account/MacLegalDocuments.h"
#include "account/MacTermsGateModel.h"
#include "net/Localization.h"
#include "ui/MacTextTone.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace skyvane {

MacTermsGate::MacTermsGate(QWidget* parent)
    : QWidget(parent), model_(new MacTermsGateModel(this)), title_(new QLabel(this)),
      documents_(new MacLegalDocuments(this)), error_(new QLabel(this)), agreed_(new QCheckBox(this)),
      signOut_(new QPushButton(this)), progress_(new QProgressBar(this)), accept_(new QPushButton(this)) {
    setObjectName(QStringLiteral("termsGate"));
    setMinimumSize(640, 520);

    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setObjectName(QStringLiteral("termsTitle"));
    documents_->setListTitleVisible(false);

    error_->setObjectName(QStringLiteral("termsError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignHCenter);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextTone(error_, TextTone::Error);

    agreed_->setObjectName(QStringLiteral("termsAgreed"));
    signOut_->setObjectName(QStringLiteral("termsSignOut"));
    signOut_->setAutoDefault(false);
    accept_->setObjectName(QStringLiteral("termsAccept"));
    accept_->setDefault(true);
    progress_->setObjectName(QStringLiteral("termsProgress"));
    // An equal minimum and maximum of 0 turns the bar into a moving busy indicator without a
    // percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(signOut_);
    buttons->addStretch(1);
    buttons->addWidget(progress_, 0, Qt::AlignVCenter);
    buttons->addWidget(accept_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);
    layout->addWidget(title_);
    layout->addWidget(documents_, 1);
    layout->addWidget(error_);
    layout->addWidget(agreed_, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);

    connect(model_, &MacTermsGateModel::changed, this, &MacTermsGate::sync);
    // Tick and model update each other without looping. A tick calls setAgreed(true), the model
    // emits changed, and sync() finds both sides true and stops there.
    connect(agreed_, &QCheckBox::toggled, model_, &MacTermsGateModel::setAgreed);
    // The task is not awaited here; progress and outcome come back through the model's changed
    // signal.
    connect(accept_, &QPushButton::clicked, this, [this] {
        auto accepting = model_->accept();
        Q_UNUSED(accepting);
    });
    // signOut() is static and the lambda captures nothing, so a sign-out under way does not depend
    // on this widget.
    connect(signOut_, &QPushButton::clicked, this, [] {
        auto signingOut = MacTermsGateModel::signOut();
        Q_UNUSED(signingOut);
    });
    retranslate();
    // Nothing has been emitted yet, so the first state has to be fetched by hand.
    sync();
}

bool MacTermsGate::busy() const {
    return model_->busy();
}

void MacTermsGate::retranslate() {
    title_->setText(localizedText(QStringLiteral("条款")));
    agreed_->setText(localizedLabel(QStringLiteral("我已阅读并同意用户协议、隐私政策和上传规范")));
    signOut_->setText(localizedLabel(QStringLiteral("退出登录")));
    accept_->setText(localizedLabel(QStringLiteral("同意并继续")));
}

void MacTermsGate::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacTermsGate::sync() {
    // The model can clear the agreement by itself, as on a change of member, and the box must
    // follow. The toggled signal this causes brings the model a value it already holds, which it
    // ignores.
    if (agreed_->isChecked() != model_->agreed())
        agreed_->setChecked(model_->agreed());
    error_->setVisible(model_->error().has_value());
    error_->setText(model_->error().value_or(QString()));
    progress_->setVisible(model_->busy());
    signOut_->setEnabled(model_->canSignOut());
    accept_->setEnabled(model_->canAccept());
}

} // namespace skyvane
