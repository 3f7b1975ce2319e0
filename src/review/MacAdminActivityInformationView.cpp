/*
 * Shows one activity in a scrolling column: cover, title, rows of details, description and a
 * button that opens it in a window. The record is set at construction, and rebuild turns it into
 * widgets in one pass, with texts and dates already formatted for the current language. A language
 * change therefore builds a whole new column and swaps it into scroll_. column_, title_, cover_
 * and open_ point into the current column, so pointers to them must not be kept across a rebuild.
 */
#include "review/MacAdminActivityInformationView.h"

#include "net/Localization.h"
#include "review/MacAdminInformationField.h"
#include "review/MacAdminInformationView.h"
#include "ui/MacRemoteImage.h"
#include "ui/PageParts.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"

#include <QEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kActivityPanelInset = 24;
constexpr int kActivityPanelSpacing = 20;
constexpr int kActivityCoverLimit = 1600;
constexpr qreal kActivityCoverRadius = 8;

// The cover across the full width at 16:9, its corners rounded.
class ActivityCoverFrame : public QWidget {
public:
    // The frame becomes the image's parent and so owns it.
    explicit ActivityCoverFrame(MacRemoteImage* image) : image_(image) {
        image_->setParent(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Multiplies first, because 9 / 16 in integers is 0. A width of 592 gives 5328 / 16 = 333, and
    // fractions are dropped.
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }

protected:
    // The frame has no layout, so the image is sized by hand. The mask is in pixels and has to be
    // made anew for each size. Image and frame share the same origin, so the frame's rectangle
    // serves for both.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        image_->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kActivityCoverRadius, kActivityCoverRadius);
        image_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    MacRemoteImage* image_;
};

} // namespace

MacAdminActivityInformationView::MacAdminActivityInformationView(AdminActivityItem activity, QWidget* parent)
    : QWidget(parent), activity_(std::move(activity)), scroll_(new QScrollArea()) {
    setObjectName(QStringLiteral("adminActivityInformation"));
    // The column follows the width of the viewport, so the title wraps and no horizontal scroll
    // bar is needed.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on, so the viewport's width does not jump when the content grows past its height; the
    // heights of cover and title depend on that width.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    rebuild();
}

QList<MacAdminInformationView*> MacAdminActivityInformationView::rows() const {
    // Searches the current column only, so rows of a replaced column that still awaits deletion
    // are not returned.
    return column_ ? column_->findChildren<MacAdminInformationView*>() : QList<MacAdminInformationView*>();
}

void MacAdminActivityInformationView::rebuild() {
    // Has no parent until scroll_ takes it over at the end.
    column_ = new QWidget();
    column_->setObjectName(QStringLiteral("adminActivityColumn"));
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(kActivityPanelInset, kActivityPanelInset, kActivityPanelInset,
                               kActivityPanelInset);
    layout->setSpacing(kActivityPanelSpacing);
    const auto row = [layout](const QString& label, const std::optional<QString>& value) {
        layout->addWidget(new MacAdminInformationView(MacAdminInformationField::row(label, value)));
    };
    const auto date = [](const std::optional<QString>& text) {
        return formatServerDate(text, DateStyle::Medium, DateStyle::Short);
    };

    // Stays null when the activity has no cover address; callers must expect that.
    cover_ = nullptr;
    if (const std::optional<QUrl> address = activity_.coverURL()) {
        cover_ = new MacRemoteImage(address, true, kActivityCoverLimit);
        cover_->setObjectName(QStringLiteral("adminActivityCover"));
        layout->addWidget(new ActivityCoverFrame(cover_));
    }
    title_ = new QLabel(displayTitle(activity_));
    title_->setObjectName(QStringLiteral("adminActivityTitle"));
    // Markup in a title is shown as typed; by default QLabel would detect and render it.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    applyTextStyle(title_, TextStyle::Title2, QFont::DemiBold);
    layout->addWidget(title_);

    // An unknown value counts as not online, so the place rows are shown.
    const bool online = activity_.isOnline.value_or(false);
    row(QStringLiteral("状态"), activity_.statusTitle());
    row(QStringLiteral("创建者"), displayCreator(activity_));
    row(QStringLiteral("活动类型"),
        localizedText(activity_.isPhotographyGroup.value_or(false) ? QStringLiteral("摄影群")
                                                                   : QStringLiteral("活动")));
    row(QStringLiteral("集合地点"), displayPlace(activity_));
    if (!online)
        for (const auto& [label, value] : activity_.placeRows())
            row(label, value);
    row(QStringLiteral("开始时间"), date(activity_.startTime));
    row(QStringLiteral("结束时间"), date(activity_.endTime));
    row(QStringLiteral("创建时间"), date(activity_.createdAt));
    // Tests for presence, not for zero: a count of 0 is shown as "0", and only a missing one
    // passes no value.
    row(QStringLiteral("参加人数"), activity_.participantCount
                                        ? std::optional<QString>(QString::number(*activity_.participantCount))
                                        : std::nullopt);
    layout->addWidget(makeDivider(column_));
    row(QStringLiteral("活动介绍"), displayDescription(activity_));

    open_ = new QPushButton(localizedLabel(QStringLiteral("在新窗口中打开")));
    open_->setObjectName(QStringLiteral("adminActivityOpen"));
    // The click handler copies the id and needs nothing else from the panel.
    const qint64 id = activity_.id;
    connect(open_, &QPushButton::clicked, this, [id] { openWindow(scene::kActivity, id); });
    layout->addWidget(open_, 0, Qt::AlignLeading);
    // Takes up spare height, so the content stays at the top of a tall panel.
    layout->addStretch(1);

    // setWidget would delete the previous column at once. This can run while a language change is
    // being delivered, so the old column is taken out first and deleted later. On the first build
    // there is none.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(column_);
    if (old)
        old->deleteLater();
}

void MacAdminActivityInformationView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace skyvane
