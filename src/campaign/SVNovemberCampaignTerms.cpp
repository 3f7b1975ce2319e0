/*
 * Shows the campaign's terms as a scrolling column of sections above a fixed footer with a
 * checkbox and an accept button. The sections come from one static list, which the constructor
 * turns into a heading and a body each. Ticking the box enables the button, and both the button
 * and the Return shortcuts end in accept(). That method checks the box once more before it calls
 * the callback, which does the storing; this view keeps no record of the acceptance itself.
 */
#include "campaign/SVNovemberCampaignTerms.h"

#include "campaign/CampaignText.h"
#include "net/Localization.h"
#include "ui/PageParts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Shared by the sections and the footer, so both are centred at the same width.
constexpr int kTermsColumnWidth = 600;

// Builds one titled block. It has no margins of its own: the column around it sets the outer
// margins and the gap of 24 between sections, while the gap of 10 here keeps a title close to its
// body.
QWidget* makeTermsSection(const NovemberCampaignTermSection& section) {
    auto* block = new QWidget();
    block->setObjectName(QStringLiteral("campaignTermSection"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* title = makeCampaignText(section.title, {TextStyle::Headline});
    title->setObjectName(QStringLiteral("campaignTermTitle"));
    layout->addWidget(title);
    QLabel* body = makeCampaignText(section.body, {TextStyle::Body});
    body->setObjectName(QStringLiteral("campaignTermBody"));
    // The terms are quoted and copied; their titles are headings only.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);
    return block;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The order here is the order on the page. What the user accepts is recorded as
// kNovemberCampaignTermsRevision, and changing a text here does not change that value, so people
// who accepted earlier are asked again only when the revision changes too.
const QList<NovemberCampaignTermSection>& novemberCampaignTermSections() {
    static const QList<NovemberCampaignTermSection> sections{
        {QStringLiteral("活动说明"), QStringLiteral("最终礼品可能变更，活动解释权归Skyvane所有")},
        {QStringLiteral("活动时间"),
         QStringLiteral("2026年11月1日00:00:00至11月30日23:59:59，均为北京时间。")},
        {QStringLiteral("参与资格"),
         QStringLiteral(
             "普通用户可以参与。审核员、高级审核员、管理员及运营人员不参与排名、不占获奖名额，正常上传"
             "和使用平台不受影响。每位自然人仅可使用一个账号参赛，不得合并多个账号成绩或重复领奖。")},
        {QStringLiteral("排名与计分"),
         QStringLiteral(
             "按活动期间上传且最终审核通过的有效照片数量排名，前三名获得礼品。以系统上传时间判断活动"
             "范围，不以审核通过时间判断。活动前上传的照片不计入，符合重新上传规则的除外。沿用日常审"
             "核标准，同一作品不重复计分。最终结算前已删除的照片不计入；结算后正常删除不追溯调整，作"
             "弊或侵权除外。")},
        {QStringLiteral("申诉与重新上传"),
         QStringLiteral(
             "活动期间上传、拒绝后经申诉通过的照片计入，沿用原上传时间。重新上传以最终通过版本的上传"
             "时间判断资格，不沿用被拒绝版本的时间。活动前被拒绝、活动期间重新上传并通过的可以计入；"
             "活动期间被拒绝、截止后重新上传的不计入。被拒绝版本不计分，最终符合条件的通过版本计一"
             "张。")},
        {QStringLiteral("结算、公示与异议"),
         QStringLiteral(
             "活动截止后，等待所有活动期内照片完成审核，再公示用户名、有效通过数量和暂定名次。公示时"
             "公布7天申诉及异议期的具体起止时间。期内提交的活动相关申诉及异议全部处理后，核算并公布最"
             "终排名。逾期申诉仍按平台规则处理，但不调整活动排名；经核实存在作弊、侵权或统计错误的除"
             "外。不公开收件信息。")},
        {QStringLiteral("同分规则"),
         QStringLiteral(
             "有效通过数量相同时，最后一张计入成绩照片上传较早者优先；最后一张指上传时间最晚的有效照"
             "片，不按审核顺序。时间仍相同，依次比较倒数第二张、第三张及其余照片，首次有差异时较早者"
             "优先。全部对应时间相同则公开抽签确定，方式与结果另行公示。")},
        {QStringLiteral("活动奖品"),
         QStringLiteral(
             "第一名获得定制擦镜布、定制腕带、定制刺绣挂件各一件。第二名从三种周边任选两种，每种一件"
             "。第三名任选一种，获得一件。第二、三名领奖时确认种类，确认后不重复更改。奖品不兑换现金。")},
        {QStringLiteral("通知与领奖"),
         QStringLiteral(
             "最终排名公布后，通过App内通知和注册邮箱通知。获奖者须在通知发出后7天内联系平台客服，确"
             "认领奖、提交准确完整的收件信息，并确认奖品选择及适用运费安排。逾期视为放弃，按最终排名"
             "依次递补；递补者收到通知后同样有7天确认。领奖及异议统一通过平台客服处理，不索取账号密码"
             "或登录验证码。")},
        {QStringLiteral("寄送与费用"),
         QStringLiteral(
             "原则上支持中国大陆、香港、澳门、台湾省及其他国家和地区，以承运服务可达为准。除新疆、内"
             "蒙古、香港、澳门、台湾省及境外外，运费由Skyvane承担。不包邮地区由获奖者承担运费，寄送前"
             "告知实际费用并经确认后发货；如产生进口税费或清关费用，由获奖者承担。收件信息、奖品选择"
             "及必要运费安排确认后30天内发出。无法寄送时优先协商更换地址，仍不可达则协商处理，不擅自"
             "更换低价值奖品。运输损坏请及时联系并提供情况，经核实安排补发或合理替代。")},
        {QStringLiteral("公平参与"),
         QStringLiteral(
             "作品须为本人原创，并拥有上传和参加活动所需权利。禁止盗图、冒用身份、多账号刷量、操纵审"
             "核、虚构数据等破坏公平的行为。核实后取消相关照片成绩或参赛资格，重新核算并递补。处理将"
             "告知原因，用户可通过平台客服提出异议。")},
        {QStringLiteral("收件信息保护"),
         QStringLiteral(
             "领奖姓名、电话及地址仅用于身份核对、寄送和相关售后，不公开展示，不用于无关营销。为完成"
             "寄送，必要的收件信息将提供给承运服务方。")},
    };
    return sections;
}

// The checkbox and the button are created without text; the retranslate() at the end gives them
// their first labels, and it needs both to exist.
SVNovemberCampaignTerms::SVNovemberCampaignTerms(std::function<void()> onAccept, QWidget* parent)
    : CampaignBackground(parent), onAccept_(std::move(onAccept)), agreed_(new QCheckBox()),
      accept_(new MacPlainButton()) {
    setObjectName(QStringLiteral("campaignTerms"));

    auto* column = new QWidget();
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(24);
    QLabel* title =
        makeCampaignText(QStringLiteral("11月传图活动条款"), {TextStyle::LargeTitle, QFont::Bold});
    title->setObjectName(QStringLiteral("campaignTermsTitle"));
    sections->addWidget(title);
    sections->addWidget(makeCampaignText(QStringLiteral("2026.11  Skyvane"),
                                         {TextStyle::Footnote, std::nullopt, true, true}));
    for (const NovemberCampaignTermSection& section : novemberCampaignTermSections())
        sections->addWidget(makeTermsSection(section));
    QScrollArea* scroll = makeCentredScrollArea(column, kTermsColumnWidth);
    scroll->setObjectName(QStringLiteral("campaignTermsScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    agreed_->setObjectName(QStringLiteral("campaignTermsAgreed"));
    applyTextStyle(agreed_, TextStyle::Subheadline);
    accept_->setObjectName(QStringLiteral("campaignTermsAccept"));
    accept_->setMinimumHeight(50);
    accept_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyTextStyle(accept_, TextStyle::Body, QFont::DemiBold);
    CampaignGlass{GlassShape::capsule(), true}.apply(accept_);
    // The box starts unticked and toggled fires only on a change, so the button's matching first
    // state has to be set by hand.
    accept_->setEnabled(false);
    // Follows the box both ways: unticking it disables the button again.
    connect(agreed_, &QCheckBox::toggled, accept_, &QWidget::setEnabled);
    connect(accept_, &QAbstractButton::clicked, this, &SVNovemberCampaignTerms::accept);

    auto* footer = new QWidget();
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(24, 18, 24, 18);
    footerLayout->setSpacing(14);
    // Centred at its own width, while the button below fills the row through its expanding size
    // policy.
    footerLayout->addWidget(agreed_, 0, Qt::AlignHCenter);
    footerLayout->addWidget(accept_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The scroll area takes all the spare height. The footer sits outside it, so the box and the
    // button stay in view however far the terms are scrolled.
    layout->addWidget(scroll, 1);
    layout->addWidget(makeCentredRow(footer, kTermsColumnWidth));

    // Return accepts from anywhere on the page (still only with the box ticked).
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Connected straight to accept() and not to the button, so a disabled button does not
        // block the key. The check of the box inside accept() is what holds it back.
        connect(shortcut, &QShortcut::activated, this, &SVNovemberCampaignTerms::accept);
    }
    // Space ticks the box from the start.
    setInitialFocus(agreed_);
    retranslate();
}

// Read from the checkbox itself, so there is no second copy of the state to keep in step.
bool SVNovemberCampaignTerms::agreed() const {
    return agreed_->isChecked();
}

QSize SVNovemberCampaignTerms::sizeHint() const {
    return QSize(680, 720);
}

// The single way to the callback, for the button and both keys. Without a tick, or without a
// callback, it does nothing and the page stays as it is.
void SVNovemberCampaignTerms::accept() {
    // The button may be pressed in the same moment the box is unticked: the box decides.
    if (!agreed_->isChecked() || !onAccept_)
        return;
    // Kept as the last statement, because the callback may lead to this page being discarded: in
    // the gate, storing the accepted revision moves it on to the content.
    onAccept_();
}

// Renews only the two footer labels. The title and the sections get their text once, in the
// constructor. The tick is left alone, so an agreement already given survives a change of
// language.
void SVNovemberCampaignTerms::retranslate() {
    agreed_->setText(localizedLabel(QStringLiteral("我已阅读并同意活动条款")));
    accept_->setText(localizedLabel(QStringLiteral("同意并进入App")));
}

} // namespace skyvane
