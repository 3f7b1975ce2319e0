/*
 * Lays out what staff need to judge one photo: a scrolling column with its facts, EXIF and AI
 * suggestion and, for a pending entry, an editor for reject reasons and a bar of decision buttons
 * below. The panel keeps no verdict of its own: ticks, typed text and clicks go to the workspace
 * or its PhotoReviewFlow, whose signals come back to syncReasons(), syncControls() or
 * syncStructure(). The facts are rebuilt when the detail's revision changes, whereas the editor
 * and bar are built once, in the constructor, and are absent for other entries.
 */
#include "review/MacAdminDecisionPanel.h"

#include "model/PhotoDetail.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "review/AdminRejectReason.h"
#include "review/MacAdminInformationView.h"
#include "review/MacAdminReview.h"
#include "review/PhotoReviewFlow.h"
#include "ui/MacCollapsibleSection.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kDecisionInset = 16;
constexpr int kDecisionSectionSpacing = 18;
constexpr int kDecisionBarSpacing = 10;
constexpr int kDecisionRowSpacing = 12;
constexpr int kReasonSpacing = 8;
constexpr int kCustomMinLines = 2;
constexpr int kCustomMaxLines = 5;
const char* const kReasonProperty = "reason";

bool isBlankDecisionText(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

bool isPendingEntry(const MacAdminReview* workspace) {
    return workspace->photo().status == u"pending";
}

// The action of the suggestion when it is one that can be carried out as it stands.
bool hasExecutableSuggestion(const std::optional<PhotoDetail>& detail) {
    // The comparison is exact, so "Approve" with a capital or any other wording gives false. Each
    // optional is tested before it is read.
    return detail && detail->ai && detail->ai->action &&
           (*detail->ai->action == u"approve" || *detail->ai->action == u"reject");
}

QLabel* makeDecisionText(TextStyle style, bool selectable) {
    auto* label = new QLabel();
    // Plain format shows markup characters in a text literally instead of letting QLabel detect
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    applyTextStyle(label, style);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

MacAdminDecisionPanel::MacAdminDecisionPanel(MacAdminReview* workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace), scroll_(new QScrollArea()), content_(new QWidget()),
      contentLayout_(new QVBoxLayout(content_)) {
    setObjectName(QStringLiteral("reviewDecisionPanel"));
    content_->setObjectName(QStringLiteral("reviewDecisionContent"));
    contentLayout_->setContentsMargins(kDecisionInset, kDecisionInset, kDecisionInset, kDecisionInset);
    contentLayout_->setSpacing(kDecisionSectionSpacing);
    // This stretch must remain the last item. The editor goes in at count() - 1, just before it,
    // and the facts at 0: [stretch] becomes [editor, stretch] and then [facts, editor, stretch].
    contentLayout_->addStretch(1);
    scroll_->setObjectName(QStringLiteral("reviewDecisionScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setWidget(content_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll_, 1);

    // The editor and the bar belong to a pending entry for the workspace's whole life; only their
    // visibility and enabling follow the lock.
    if (isPendingEntry(workspace_)) {
        buildEditor();
        buildBar();
        barDivider_ = makeDivider(this);
        layout->addWidget(barDivider_);
        layout->addWidget(bar_);
    }

    PhotoReviewFlow* flow = workspace_->reviewFlow();
    for (auto signal :
         {&PhotoReviewFlow::choiceChanged, &PhotoReviewFlow::readyChanged, &PhotoReviewFlow::busyChanged,
          &PhotoReviewFlow::failureChanged, &PhotoReviewFlow::customChanged})
        connect(flow, signal, this, &MacAdminDecisionPanel::syncControls);
    connect(flow, &PhotoReviewFlow::reasonsChanged, this, &MacAdminDecisionPanel::syncReasons);
    connect(workspace_, &MacAdminReview::stateChanged, this, &MacAdminDecisionPanel::syncStructure);
    // The other half of the link made in rebuildFacts(): a toggle goes to the workspace, and a
    // change there reaches the section here. The pointer is read at call time because a rebuild
    // replaces the section.
    connect(workspace_, &MacAdminReview::showMetadataChanged, this, [this] {
        if (exifSection_)
            exifSection_->setExpanded(workspace_->showMetadata());
    });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacAdminDecisionPanel::syncControls);
    syncStructure();
    // Needed even after syncStructure(), which reaches retranslate() only when there is a detail;
    // without this call the editor and bar would have no texts until one arrives.
    retranslate();
}

QList<MacAdminInformationView*> MacAdminDecisionPanel::factViews() const {
    if (!facts_)
        return {};
    // findChildren() searches all levels, so rows inside the EXIF and AI blocks are included.
    return facts_->findChildren<MacAdminInformationView*>();
}

QList<MacAdminInformationView*> MacAdminDecisionPanel::exifViews() const {
    if (!exifSection_)
        return {};
    return exifSection_->content()->findChildren<MacAdminInformationView*>();
}

void MacAdminDecisionPanel::buildEditor() {
    editor_ = new QWidget();
    editor_->setObjectName(QStringLiteral("reviewReasonEditor"));
    auto* layout = new QVBoxLayout(editor_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kDecisionRowSpacing);
    layout->addWidget(makeDivider(editor_));
    for (const AdminRejectReason::Category& category : AdminRejectReason::categories()) {
        auto* section = new MacCollapsibleSection(QString(), false);
        section->setObjectName(QStringLiteral("reasonSection_") + category.id);
        // The untranslated title is kept on the section so that retranslate() can translate it
        // again after a language change; until then the section has an empty title.
        section->setProperty("categoryTitle", category.title);
        section->contentLayout()->setContentsMargins(0, kReasonSpacing, 0, 0);
        section->contentLayout()->setSpacing(kReasonSpacing);
        for (const QString& reason : category.reasons) {
            auto* box = new QCheckBox();
            box->setProperty(kReasonProperty, reason);
            // The label is translated; what is ticked, and sent, is always the catalogue's text.
            connect(box, &QCheckBox::toggled, this, [this, reason](bool on) {
                // Changes a copy of the flow's set and hands it back whole. syncReasons() sets the
                // boxes with their signals blocked, which keeps this handler from running again in
                // response.
                QSet<QString> reasons = workspace_->reviewFlow()->reasons();
                if (on)
                    reasons.insert(reason);
                else
                    reasons.remove(reason);
                workspace_->reviewFlow()->setReasons(std::move(reasons));
            });
            section->contentLayout()->addWidget(box);
            reasonBoxes_.append(box);
        }
        reasonSections_.append(section);
        layout->addWidget(section);
    }
    custom_ = new QPlainTextEdit();
    custom_->setObjectName(QStringLiteral("reviewCustomReason"));
    // Tab moves on to the next control instead of typing a tab character, which the order set in
    // chainTabOrder() relies on.
    custom_->setTabChangesFocus(true);
    custom_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(custom_, &QPlainTextEdit::textChanged, this, [this] {
        fitPlainTextHeight(custom_, kCustomMinLines, kCustomMaxLines);
        if (workspace_->reviewFlow()->custom() != custom_->toPlainText())
            workspace_->reviewFlow()->setCustom(custom_->toPlainText());
    });
    fitPlainTextHeight(custom_, kCustomMinLines, kCustomMaxLines);
    layout->addWidget(custom_);
    contentLayout_->insertWidget(contentLayout_->count() - 1, editor_);
}

void MacAdminDecisionPanel::buildBar() {
    bar_ = new QWidget();
    bar_->setObjectName(QStringLiteral("reviewDecisionBar"));
    auto* layout = new QVBoxLayout(bar_);
    layout->setContentsMargins(kDecisionInset, kDecisionInset, kDecisionInset, kDecisionInset);
    layout->setSpacing(kDecisionBarSpacing);

    approve_ = new QPushButton();
    approve_->setObjectName(QStringLiteral("reviewApprove"));
    approve_->setDefault(false);
    // In a dialog, Return can trigger an autoDefault push button; switching this off on the bar's
    // buttons keeps a stray Return from deciding.
    approve_->setAutoDefault(false);
    reject_ = new QPushButton();
    reject_->setObjectName(QStringLiteral("reviewReject"));
    reject_->setAutoDefault(false);
    applyDestructiveTone(reject_);
    connect(approve_, &QPushButton::clicked, this, [this] {
        // The handle may be dropped, since a QCoro task starts at the call and runs on by itself.
        auto deciding = workspace_->decide(QStringLiteral("approve"));
        Q_UNUSED(deciding);
    });
    connect(reject_, &QPushButton::clicked, this, [this] {
        auto deciding = workspace_->decide(QStringLiteral("reject"));
        Q_UNUSED(deciding);
    });
    auto* row = new QHBoxLayout();
    row->setSpacing(kDecisionRowSpacing);
    row->addStretch(1);
    row->addWidget(approve_);
    row->addWidget(reject_);
    row->addStretch(1);
    layout->addLayout(row);

    failure_ = makeDecisionText(TextStyle::Caption, true);
    failure_->setObjectName(QStringLiteral("reviewDecisionFailure"));
    failure_->setAlignment(Qt::AlignHCenter);
    applyTextTone(failure_, TextTone::Error);
    layout->addWidget(failure_);

    flowRetry_ = new QPushButton();
    flowRetry_->setObjectName(QStringLiteral("reviewDecisionRetry"));
    flowRetry_->setAutoDefault(false);
    // This calls prepare() and not decide(), so staff still have to press approve or reject
    // themselves afterwards.
    connect(flowRetry_, &QPushButton::clicked, this, [this] { workspace_->reviewFlow()->prepare(); });
    layout->addWidget(flowRetry_, 0, Qt::AlignHCenter);

    progress_ = new QProgressBar();
    progress_->setObjectName(QStringLiteral("reviewDecisionProgress"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(16, 16);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
}

void MacAdminDecisionPanel::addFact(QVBoxLayout* layout, const QString& label,
                                    const std::optional<QString>& value) {
    layout->addWidget(new MacAdminInformationView(MacAdminInformationField::row(label, value)));
}

void MacAdminDecisionPanel::rebuildFacts() {
    const std::optional<PhotoDetail>& detail = workspace_->detail();
    // A missing detail counts as revision -1. An equal number means the shown facts are current,
    // and returning then keeps their widgets along with focus and text selection.
    const qint64 revision = detail ? workspace_->detailRevision() : -1;
    if (revision == factsRevision_)
        return;
    factsRevision_ = revision;
    if (facts_) {
        // deleteLater() waits for the event loop, so a signal coming from a widget in the old
        // facts can finish first. Hiding them at once keeps old and new from showing together in
        // the meantime.
        facts_->hide();
        facts_->deleteLater();
    }
    facts_ = nullptr;
    // These widgets belong to the old facts_ and die with it. Other methods test the pointers for
    // null before use, so one left set here would later be used after deletion.
    exifSection_ = nullptr;
    exifEmpty_ = nullptr;
    aiSection_ = nullptr;
    aiReasons_ = nullptr;
    aiNotes_ = nullptr;
    aiButton_ = nullptr;
    if (!detail)
        return;

    facts_ = new QWidget();
    facts_->setObjectName(QStringLiteral("reviewFacts"));
    auto* layout = new QVBoxLayout(facts_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kDecisionRowSpacing);
    const AdminPhotoItem& entry = workspace_->photo();
    for (const MacAdminInformationField& field : MacAdminInformationField::photoFields(*detail, entry))
        layout->addWidget(new MacAdminInformationView(field));

    std::optional<QString> hot;
    // 1 reads "是" and any other number "否". A missing value stays empty and its row is still
    // added, unlike the HOT reason below, which gets a row only when it has text.
    if (detail->isHot)
        hot = *detail->isHot == 1 ? localizedText(QStringLiteral("是")) : localizedText(QStringLiteral("否"));
    addFact(layout, QStringLiteral("HOT"), hot);
    if (!isBlankDecisionText(detail->hotReason))
        addFact(layout, QStringLiteral("HOT 原因"), detail->hotReason);
    // A blank doubt on the detail hides the row: the entry's older text does not stand in for it.
    const std::optional<QString>& doubt =
        detail->uncertainReasons ? detail->uncertainReasons : entry.uncertainReasons;
    if (!isBlankDecisionText(doubt))
        addFact(layout, QStringLiteral("审核存疑"), doubt);

    // The expanded state is read from the workspace, so it survives a rebuild of this section.
    exifSection_ = new MacCollapsibleSection(QStringLiteral("EXIF"), workspace_->showMetadata());
    exifSection_->setObjectName(QStringLiteral("reviewExif"));
    exifSection_->contentLayout()->setContentsMargins(0, kReasonSpacing, 0, 0);
    exifSection_->contentLayout()->setSpacing(kDecisionRowSpacing);
    const QList<MacAdminInformationField> exif = MacAdminReview::exifRows(detail->exif);
    for (const MacAdminInformationField& field : exif)
        exifSection_->contentLayout()->addWidget(new MacAdminInformationView(field));
    if (exif.isEmpty()) {
        exifEmpty_ = makeDecisionText(TextStyle::Caption, false);
        exifEmpty_->setObjectName(QStringLiteral("reviewExifEmpty"));
        applyTextTone(exifEmpty_, TextTone::Secondary);
        exifSection_->contentLayout()->addWidget(exifEmpty_);
    }
    connect(exifSection_, &MacCollapsibleSection::expandedChanged, workspace_,
            &MacAdminReview::setShowMetadata);
    layout->addWidget(exifSection_);

    // This text comes from the list entry, not from the detail, and a blank one adds no row.
    if (!isBlankDecisionText(entry.rejectionReasons))
        addFact(layout, QStringLiteral("拒绝原因"), entry.rejectionReasons);

    if (detail->ai) {
        const AiTestSuggestion& ai = *detail->ai;
        aiSection_ = new QWidget();
        aiSection_->setObjectName(QStringLiteral("reviewAI"));
        auto* aiLayout = new QVBoxLayout(aiSection_);
        aiLayout->setContentsMargins(0, 0, 0, 0);
        aiLayout->setSpacing(kDecisionRowSpacing);
        aiLayout->addWidget(makeDivider(aiSection_));
        aiLayout->addWidget(makeStyledLabel(QStringLiteral("AI"), TextStyle::Headline));
        if (!isBlankDecisionText(ai.action))
            addFact(aiLayout, QStringLiteral("建议"), localizedText(*ai.action));
        aiReasons_ = makeDecisionText(TextStyle::Callout, true);
        aiReasons_->setObjectName(QStringLiteral("reviewAIReasons"));
        aiReasons_->setText(MacAdminReview::joinedAIReasons(ai));
        aiLayout->addWidget(aiReasons_);
        aiNotes_ = makeDecisionText(TextStyle::Callout, true);
        aiNotes_->setObjectName(QStringLiteral("reviewAINotes"));
        applyTextTone(aiNotes_, TextTone::Secondary);
        aiNotes_->setText(ai.notes.value_or(QString()));
        aiLayout->addWidget(aiNotes_);
        // The button is made only while the entry is pending and the suggestion is exactly approve
        // or reject. It leads to openAIConfirm() rather than straight to decide().
        if (isPendingEntry(workspace_) && hasExecutableSuggestion(detail)) {
            aiButton_ = new QPushButton();
            aiButton_->setObjectName(QStringLiteral("reviewAIExecute"));
            aiButton_->setAutoDefault(false);
            connect(aiButton_, &QPushButton::clicked, workspace_, &MacAdminReview::openAIConfirm);
            aiLayout->addWidget(aiButton_, 0, Qt::AlignLeading);
        }
        layout->addWidget(aiSection_);
    }
    contentLayout_->insertWidget(0, facts_);
    // The EXIF placeholder and the AI button were created without text and get it here.
    retranslate();
}

void MacAdminDecisionPanel::syncStructure() {
    // The order matters: rebuilding may replace the AI button, which syncControls() then enables
    // or disables, and the tab chain is made from the widgets that exist at the end.
    rebuildFacts();
    syncControls();
    chainTabOrder();
}

void MacAdminDecisionPanel::syncReasons() {
    const QSet<QString>& reasons = workspace_->reviewFlow()->reasons();
    for (QCheckBox* box : reasonBoxes_) {
        // Without the blocker, setChecked() would run the toggle handler, which would call
        // setReasons() in the middle of this loop with what the flow has just announced. Boxes
        // with the same reason text are set alike, as the set holds texts and not boxes.
        const QSignalBlocker quiet(box);
        box->setChecked(reasons.contains(box->property(kReasonProperty).toString()));
    }
    syncControls();
}

void MacAdminDecisionPanel::syncControls() {
    const PhotoReviewFlow* flow = workspace_->reviewFlow();
    const bool pending = isPendingEntry(workspace_);
    // Both objects have a ready(): the flow's is one of the conditions for deciding, while the
    // workspace's governs whether the editor is visible.
    const bool mayDecide = workspace_->canDecide() && !flow->busy() && flow->ready();
    if (editor_)
        editor_->setVisible(pending && workspace_->ready());
    if (custom_ && custom_->toPlainText() != flow->custom()) {
        // The field is rewritten only when it differs from the flow, so typing does not move the
        // cursor. With signals blocked the textChanged handler does not run, so the height has to
        // be fitted here.
        const QSignalBlocker quiet(custom_);
        custom_->setPlainText(flow->custom());
        fitPlainTextHeight(custom_, kCustomMinLines, kCustomMaxLines);
    }
    if (bar_) {
        approve_->setEnabled(mayDecide);
        // Rejecting also needs at least one selected reason: with mayDecide true and none
        // selected, approve is on and reject is off.
        reject_->setEnabled(mayDecide && !flow->selectedReasons().isEmpty());
        failure_->setVisible(flow->failure().has_value());
        failure_->setText(flow->failure().value_or(QString()));
        // Retry appears for a failure that left the flow not ready; if the flow is ready despite
        // the failure, the message stands alone.
        flowRetry_->setVisible(flow->failure().has_value() && !flow->ready());
        flowRetry_->setEnabled(!flow->busy());
        progress_->setVisible(flow->busy());
    }
    // A choice already present in the flow turns this button off even when mayDecide is true.
    if (aiButton_)
        aiButton_->setEnabled(mayDecide && !flow->choice());
}

void MacAdminDecisionPanel::chainTabOrder() {
    // Rebuilt facts join Qt's focus chain at its end, behind the bar, so the order is laid down
    // again: facts, each reason section's header and boxes, the custom text, then the buttons.
    QList<QWidget*> order;
    if (facts_)
        for (QWidget* widget : facts_->findChildren<QWidget*>())
            if (widget->focusPolicy() & Qt::TabFocus)
                order.append(widget);
    if (editor_) {
        for (int i = 0; i < reasonSections_.size(); ++i) {
            order.append(reasonSections_[i]->header());
            for (QCheckBox* box : reasonSections_[i]->content()->findChildren<QCheckBox*>())
                order.append(box);
        }
        order.append(custom_);
    }
    if (bar_)
        order << approve_ << reject_ << flowRetry_;
    // setTabOrder() links two widgets, so a list [a, b, c] is chained as (a, b) and then (b, c).
    // An empty or single-item list makes no call.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

bool MacAdminDecisionPanel::pressIfAvailable(QPushButton* button) {
    // Null is accepted because the bar and the AI button exist only for some entries. isVisible()
    // is also false while a parent is hidden. The result tells the caller whether click() ran,
    // which triggers the same handler as the mouse.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

void MacAdminDecisionPanel::retranslate() {
    // Works from the stored untranslated texts, so a repeated call does not try to translate a
    // translation. The fact rows are not touched here, as their values are translated when they
    // are built.
    for (MacCollapsibleSection* section : reasonSections_)
        section->setTitle(localizedLabel(section->property("categoryTitle").toString()));
    for (QCheckBox* box : reasonBoxes_)
        box->setText(localizedLabel(box->property(kReasonProperty).toString()));
    if (custom_)
        custom_->setPlaceholderText(localizedText(QStringLiteral("自定义原因")));
    if (bar_) {
        approve_->setText(localizedLabel(QStringLiteral("通过")));
        approve_->setToolTip(localizedText(QStringLiteral("通过")) + QStringLiteral(" (Alt+A)"));
        reject_->setText(localizedLabel(QStringLiteral("拒绝")));
        reject_->setToolTip(localizedText(QStringLiteral("拒绝")) + QStringLiteral(" (Alt+R)"));
        flowRetry_->setText(localizedLabel(QStringLiteral("重试")));
    }
    if (exifEmpty_)
        exifEmpty_->setText(localizedText(QStringLiteral("暂无 EXIF 信息")));
    if (aiButton_) {
        aiButton_->setText(localizedLabel(QStringLiteral("执行AI决策")));
        aiButton_->setToolTip(localizedText(QStringLiteral("执行AI决策")) + QStringLiteral(" (Alt+I)"));
    }
}

void MacAdminDecisionPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The facts carry translated values (status, aircraft status, "是"/"否"): build them anew.
        factsRevision_ = -2;
        syncStructure();
        // Called again because rebuildFacts() returns before its own retranslate() when there is
        // no detail, and the editor and bar need the new language then too.
        retranslate();
    }
}

} // namespace skyvane
