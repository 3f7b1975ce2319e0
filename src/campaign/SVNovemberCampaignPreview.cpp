/*
 * Shows the campaign's introduction one page at a time, with a page indicator above and the
 * navigation buttons below. The frame is built once; each page is a fresh column that showPage()
 * puts into a lasting holder inside the scroll area, after discarding the one before. Buttons and
 * arrow keys change page_ through stepPage(), which then has showPage() rebuild the column and
 * refresh the labels. Only forward() on the last page calls the completion callback, so the right
 * arrow stops there instead of finishing.
 */
#include "campaign/SVNovemberCampaignPreview.h"

#include "campaign/CampaignText.h"
#include "net/Localization.h"
#include "ui/KeyedView.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

// Used for both the scrolled text and the button row, so that their edges line up.
constexpr int kPreviewColumnWidth = 560;
constexpr int kPreviewPageFadeMs = 220;
constexpr const char* kPreviewFootnote = "最终礼品可能变更，活动解释权归Skyvane所有";

// The campaign's dates on one line: 24 points, shrinking to 70 % rather than wrapping.
class PreviewDateLine : public QLabel {
public:
    explicit PreviewDateLine(const QString& text) : QLabel(text) {
        setObjectName(QStringLiteral("campaignDates"));
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        fit();
    }

    // A label that does not wrap would ask for its full text width as minimum, and the layout
    // could then never make it narrow enough to shrink. Reporting 70 % of the natural width allows
    // that: text 200 wide at 24 pixels gives a minimum of 140.
    QSize minimumSizeHint() const override {
        return QSize(qCeil(QFontMetricsF(baseFont()).horizontalAdvance(text()) * kSmallest),
                     sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // The font depends on the width, so it is worked out again after each resize.
        fit();
    }

private:
    static constexpr qreal kSmallest = 0.7;

    // Measuring always starts from this full-size font and not from the one now set, which may
    // already be shrunk. That is how the text grows back when the label gets wider.
    QFont baseFont() const {
        QFont font = QLabel::font();
        font.setPixelSize(24);
        font.setWeight(QFont::Medium);
        return font;
    }

    // Scales the font by available over natural width, rounded down to whole pixels. With text 200
    // wide in a label of 150, the ratio 0.75 gives 18 pixels. At a width of 100 the ratio 0.5 is
    // raised to 0.7, and 16.8 becomes 16.
    void fit() {
        QFont font = baseFont();
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text());
        if (width() > 0 && natural > width())
            font.setPixelSize(std::max(1, qFloor(24 * std::max(kSmallest, width() / natural))));
        // Setting a font makes the label update its geometry, so an unchanged font is not set
        // again from inside a resize.
        if (font != QLabel::font())
            setFont(font);
    }
};

// The texts come in as plain char literals holding Chinese, so they must be decoded as UTF-8;
// Latin-1 would garble them.
void addPreviewHeading(QVBoxLayout* page, const char* title, const char* lead) {
    QLabel* heading = makeCampaignText(QString::fromUtf8(title), {TextStyle::LargeTitle, QFont::Bold});
    heading->setObjectName(QStringLiteral("campaignPageTitle"));
    page->addWidget(heading);
    page->addWidget(makeCampaignText(QString::fromUtf8(lead), {TextStyle::Title3, std::nullopt, true}));
}

void addPreviewParagraph(QVBoxLayout* page, const char* text) {
    page->addWidget(makeCampaignText(QString::fromUtf8(text), {TextStyle::Body, std::nullopt, true}));
}

// Body paragraphs with 5 points between their lines.
void addSpacedPreviewParagraph(QVBoxLayout* page, const char* text) {
    CampaignTextLook look{TextStyle::Body, std::nullopt, true};
    look.lineSpacing = 5;
    page->addWidget(makeCampaignText(QString::fromUtf8(text), look));
}

QWidget* makePrizeRow(const char* number, const char* place, const char* prize) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("campaignPrizeRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);
    QLabel* numeral = makeCampaignText(QString::fromLatin1(number),
                                       {TextStyle::Title2, QFont::DemiBold, true, /*asIs=*/true});
    numeral->setWordWrap(false);
    // Aligned to the top so the number stays beside the place name when the prize text wraps onto
    // more lines.
    layout->addWidget(numeral, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(7);
    texts->addWidget(makeCampaignText(QString::fromUtf8(place), {TextStyle::Headline}));
    texts->addWidget(
        makeCampaignText(QString::fromUtf8(prize), {TextStyle::Subheadline, std::nullopt, true}));
    // The stretch gives the texts all the width the number leaves over.
    layout->addLayout(texts, 1);
    return row;
}

QWidget* makePrizeCard() {
    struct PrizeRow {
        const char* number;
        const char* place;
        const char* prize;
    };
    static constexpr PrizeRow kPrizes[] = {
        {"01", "第一名", "擦镜布、腕带、刺绣挂件，各一件。"},
        {"02", "第二名", "三种周边任选两种，每种一件。"},
        {"03", "第三名", "三种周边任选一种，获得一件。"},
    };
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("campaignPrizeCard"));
    CampaignGlass{GlassShape::roundedRectangle(24), false}.apply(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < std::size(kPrizes); ++i) {
        // A divider goes before every row but the first, so three prizes get two dividers and none
        // at the card's edges. Its side margins of 20 match those of the rows.
        if (i > 0) {
            auto* inset = new QHBoxLayout();
            inset->setContentsMargins(20, 0, 20, 0);
            inset->addWidget(makeDivider());
            layout->addLayout(inset);
        }
        layout->addWidget(makePrizeRow(kPrizes[i].number, kPrizes[i].place, kPrizes[i].prize));
    }
    return card;
}

// Index 3 and anything above it land in the default case. A preview made with more than four pages
// would therefore repeat the last text, so a new page needs its own case here as well as a higher
// count from the caller.
void fillPreviewPage(QVBoxLayout* page, int index) {
    switch (index) {
    case 0: {
        addPreviewHeading(page, "11月传图活动", "按审核通过数量排名，前三名获得 Skyvane 定制周边。");
        auto* dates = new QVBoxLayout();
        dates->setContentsMargins(0, 20, 0, 20);
        dates->setSpacing(4);
        dates->addWidget(new PreviewDateLine(QStringLiteral("11.01 — 11.30")));
        dates->addWidget(
            makeCampaignText(QStringLiteral("2026年，北京时间"), {TextStyle::Caption, std::nullopt, true}));
        page->addLayout(dates);
        addPreviewParagraph(page, "定制擦镜布、定制腕带、定制刺绣挂件。");
        break;
    }
    case 1:
        addPreviewHeading(page, "三种定制周边", "擦镜布、腕带、刺绣挂件。");
        page->addWidget(makePrizeCard());
        page->addWidget(makeCampaignText(QStringLiteral("审核员、高级审核员、管理员及运营人员不参与排名。"),
                                         {TextStyle::Subheadline, std::nullopt, true}));
        break;
    case 2:
        addPreviewHeading(page, "以上传时间为准",
                          "11月1日00:00至11月30日23:59上传，并最终通过审核的有效照片计入成绩。");
        addSpacedPreviewParagraph(page, "月底还在等审核的照片，会等审核结果出来后一起统计。");
        addSpacedPreviewParagraph(page, "申诉通过的照片也计入。重新上传的，以最终通过版本的上传时间为准。");
        addSpacedPreviewParagraph(page, "通过数量相同，比较最后一张有效照片的上传时间，较早者优先。");
        break;
    default:
        addPreviewHeading(page, "审核完成后公布排名",
                          "先公布暂定排名，留7天提交申诉和异议。相关问题处理完成后，确定最终名次。");
        addSpacedPreviewParagraph(
            page, "获奖后，我们会通过App内通知和注册邮箱联系你。请在通知发出后7天内，联系客服领奖。");
        addSpacedPreviewParagraph(page, "确认收件信息及寄送安排后，30天内发货。新疆、内蒙古、香港、澳门、台湾"
                                        "省及境外的运费需自行承担，寄送前会与你确认。");
        break;
    }
}

QWidget* makePreviewPage(int index) {
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("campaignPageColumn"));
    // Records the page's index on the widget itself, where it can be read without the preview.
    column->setProperty("campaignPage", index);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    fillPreviewPage(layout, index);
    layout->addSpacing(8);
    // Added after the page's own text, so every page ends with the same footnote.
    layout->addWidget(
        makeCampaignText(QString::fromUtf8(kPreviewFootnote), {TextStyle::Footnote, std::nullopt, true}));
    return column;
}

} // namespace

// The count is raised to at least 1 because stepPage() clamps to the range 0 to count_ - 1, and
// std::clamp is undefined when the upper bound lies below the lower one. The indicator, scroll
// area and holder are assigned in the body, before the closing showPage() uses them.
SVNovemberCampaignPreview::SVNovemberCampaignPreview(std::function<void()> onComplete, int count,
                                                     QWidget* parent)
    : CampaignBackground(parent), onComplete_(std::move(onComplete)), count_(std::max(1, count)),
      indicator_(nullptr), back_(new MacPlainButton()), forward_(new MacPlainButton()) {
    setObjectName(QStringLiteral("campaignPreview"));

    auto* header = new QHBoxLayout();
    header->setContentsMargins(24, 20, 24, 20);
    header->addWidget(
        makeCampaignText(QStringLiteral("Skyvane"), {TextStyle::Headline, std::nullopt, false, true}));
    header->addStretch(1);
    indicator_ = makeCampaignText(QString(), {TextStyle::Caption, std::nullopt, true, true});
    indicator_->setObjectName(QStringLiteral("campaignPageIndicator"));
    indicator_->setWordWrap(false);
    header->addWidget(indicator_);

    // The holder stays in the scroll area for the life of the preview; only the column inside it
    // is exchanged.
    auto* holder = new QWidget();
    holder_ = new QVBoxLayout(holder);
    holder_->setContentsMargins(0, 0, 0, 0);
    holder_->setSpacing(0);
    scroll_ = makeCentredScrollArea(holder, kPreviewColumnWidth);
    scroll_->setObjectName(QStringLiteral("campaignPreviewScroll"));
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    back_->setObjectName(QStringLiteral("campaignBack"));
    back_->setIcon(symbolIcon(QStringLiteral("chevron.left")));
    back_->setIconSize(QSize(20, 20));
    back_->setFixedSize(48, 48);
    CampaignGlass{GlassShape::circle(), true}.apply(back_);
    forward_->setObjectName(QStringLiteral("campaignForward"));
    forward_->setMinimumHeight(50);
    forward_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyTextStyle(forward_, TextStyle::Body, QFont::DemiBold);
    CampaignGlass{GlassShape::capsule(), true}.apply(forward_);
    connect(back_, &QAbstractButton::clicked, this, [this] { stepPage(-1); });
    connect(forward_, &QAbstractButton::clicked, this, &SVNovemberCampaignPreview::forward);

    auto* navigation = new QWidget();
    auto* buttons = new QHBoxLayout(navigation);
    buttons->setContentsMargins(24, 18, 24, 18);
    buttons->setSpacing(14);
    buttons->addWidget(back_);
    // With the only stretch in the row, the forward button takes the whole width while the back
    // button is hidden.
    buttons->addWidget(forward_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(scroll_, 1);
    layout->addWidget(makeCentredRow(navigation, kPreviewColumnWidth));

    // The arrows step, Return goes on; the focus may be anywhere in the page.
    const auto addKey = [this](int key, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // The shortcut works while the preview or any widget inside it has the focus, and not from
        // elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    addKey(Qt::Key_Left, [this] { stepPage(-1); });
    addKey(Qt::Key_Right, [this] { stepPage(1); });
    // Goes through the button's click, so the key and the mouse share one path. Return and the
    // keypad's Enter are separate keys in Qt, hence two shortcuts.
    addKey(Qt::Key_Return, [this] { forward_->click(); });
    addKey(Qt::Key_Enter, [this] { forward_->click(); });

    setInitialFocus(forward_);
    // The first page appears without a fade. This comes last because showPage() needs the holder,
    // the scroll bar, the indicator and both buttons.
    showPage(false);
}

QSize SVNovemberCampaignPreview::sizeHint() const {
    return QSize(640, 720);
}

// Asks the style how long widget animations should last; a duration of 0 means they are switched
// off.
bool SVNovemberCampaignPreview::reduceMotion() const {
    return style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) == 0;
}

// Looks for the fade among the column's direct children, which is why showPage() makes it a child
// of the column and detaches it as soon as it finishes.
bool SVNovemberCampaignPreview::transitionRunning() const {
    return column_ && column_->findChild<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
}

void SVNovemberCampaignPreview::stepPage(int step) {
    // Stepping by -1 on page 0 or by 1 on page 3 of 4 gives the same page again. The early return
    // then keeps that page from being rebuilt, faded in and scrolled back to the top.
    const int page = std::clamp(page_ + step, 0, count_ - 1);
    if (page == page_)
        return;
    page_ = page;
    showPage(!reduceMotion());
}

// The callback may lead to this preview being discarded, as it does inside the gate, so nothing
// touches the members after it.
void SVNovemberCampaignPreview::forward() {
    if (page_ + 1 == count_) {
        if (onComplete_)
            onComplete_();
        return;
    }
    stepPage(1);
}

void SVNovemberCampaignPreview::showPage(bool animated) {
    // Has to be asked before the old column is discarded, since afterwards there is no telling
    // whether the focus was inside it.
    const bool hadFocus = column_ && column_->isAncestorOf(focusWidget());
    discardWidget(column_);
    column_ = makePreviewPage(page_);
    holder_->addWidget(column_);
    if (animated) {
        auto* effect = new QGraphicsOpacityEffect(column_);
        effect->setOpacity(0);
        column_->setGraphicsEffect(effect);
        // As a child of the column, the fade goes away together with its page when the user steps
        // on before it ends.
        auto* fade = new QPropertyAnimation(effect, "opacity", column_);
        fade->setDuration(kPreviewPageFadeMs);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // The finished page paints without the effect's off-screen pass.
        connect(fade, &QPropertyAnimation::finished, column_, [column = column_.data(), fade] {
            // The fade is still emitting its signal here, so its deletion is put off to the event
            // loop. Taking away its parent at once makes transitionRunning() report false from now
            // on. Removing the effect also deletes it.
            fade->deleteLater();
            fade->setParent(nullptr);
            column->setGraphicsEffect(nullptr);
        });
        fade->start();
    }
    // The scroll area is shared by all pages, so without this a new page would open at the old
    // one's scroll position.
    scroll_->verticalScrollBar()->setValue(0);
    if (hadFocus)
        forward_->setFocus(Qt::OtherFocusReason);
    retranslate();
}

// Sets everything outside the column that depends on the page or the language, so showPage() calls
// it after each change. Page numbers are shown from 1 with two digits: page_ 0 of 4 reads "01 /
// 04". The column's own text is not touched here.
void SVNovemberCampaignPreview::retranslate() {
    const bool last = page_ + 1 == count_;
    indicator_->setText(QString::asprintf("%02d / %02d", page_ + 1, count_));
    back_->setVisible(page_ >= 1);
    back_->setAccessibleName(localizedText(QStringLiteral("上一页")));
    back_->setToolTip(localizedText(QStringLiteral("上一页")));
    forward_->setText(localizedLabel(last ? QStringLiteral("阅读活动条款") : QStringLiteral("下一页")));
}

} // namespace skyvane
