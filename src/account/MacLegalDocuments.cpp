/*
 * Presents the legal documents as a list whose rows each open a page on a navigation stack. The
 * rows come from the fixed set of kinds and the contents from documents_, so buildPage() shows a
 * placeholder for a kind that has no document. open_ holds the kind on show and ties the parts
 * together: it blocks a second opening from the same click, is cleared on the return to the list,
 * and tells retranslate() which page to build again.
 */
#include "account/MacLegalDocuments.h"

#include "net/Localization.h"
#include "ui/MacNavigationStack.h"
#include "ui/PageParts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Made without text; retranslate() fills it in.
QLabel* headerLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* blockLabel(const SVNativeLegalDocument::Block& block, QWidget* parent) {
    using Kind = SVNativeLegalDocument::Block::Kind;
    auto* label = new QLabel(localizedText(block.text), parent);
    // Plain text keeps characters such as < in a document from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    if (block.kind == Kind::heading) {
        // Headings grow and keep their weight, so a 10 point font becomes 14.5; subheadings keep
        // the size and turn bolder. Any other kind has the label's default font.
        font.setPointSizeF(font.pointSizeF() * 1.45);
    } else if (block.kind == Kind::subheading) {
        font.setWeight(QFont::DemiBold);
    }
    label->setFont(font);
    return label;
}

// A row that opens a page of its own: the title, and the disclosure sign at the trailing edge.
class LegalDocumentRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The normal row is painted first, since its background would otherwise cover the sign.
        QStyledItemDelegate::paint(painter, option, index);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // The view paints its rows with one painter, so the pen has to be put back before the next
        // row.
        painter->save();
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        // Only the right edge moves: in a left-to-right row 300 pixels wide the sign ends 12
        // pixels before the edge.
        const QRect sign = option.rect.adjusted(0, 0, -12, 0);
        painter->drawText(sign,
                          int(Qt::AlignVCenter) |
                              int(option.direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight),
                          option.direction == Qt::RightToLeft ? QStringLiteral("‹") : QStringLiteral("›"));
        painter->restore();
    }
};

QWidget* unavailablePlaceholder(QWidget* parent) {
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("legalDocumentUnavailable"));
    auto* icon = new QLabel(placeholder);
    QIcon symbol = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    // Platforms or themes without this icon name give a null icon; the style's own file icon then
    // stands in.
    if (symbol.isNull())
        symbol = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    icon->setPixmap(symbol.pixmap(48, 48, QIcon::Disabled));
    icon->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(localizedText(QStringLiteral("无法加载")), placeholder);
    title->setObjectName(QStringLiteral("legalDocumentUnavailableTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* layout = new QVBoxLayout(placeholder);
    // Equal stretches above and below keep the icon and title in the vertical middle.
    layout->addStretch(1);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addStretch(1);
    return placeholder;
}

} // namespace

MacLegalDocuments::MacLegalDocuments(QWidget* parent)
    : MacLegalDocuments(SVNativeLegalDocument::all(), parent) {}

MacLegalDocuments::MacLegalDocuments(QList<SVNativeLegalDocument> documents, QWidget* parent)
    : QWidget(parent), documents_(std::move(documents)), navigation_(new MacNavigationStack(this)),
      listTitle_(headerLabel(this)), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("legalDocuments"));

    auto* listPage = new QWidget();
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listTitle_->setAlignment(Qt::AlignCenter);
    listTitle_->setObjectName(QStringLiteral("legalDocumentListTitle"));
    list_->setObjectName(QStringLiteral("legalDocumentList"));
    list_->setCursor(Qt::PointingHandCursor);
    list_->setItemDelegate(new LegalDocumentRowDelegate(list_));
    // Each row carries its kind as a number in UserRole, which the open handler and retranslate()
    // read back. The row text is left to retranslate().
    for (const SVNativeLegalDocumentKind kind : kLegalDocumentKinds) {
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::UserRole, int(kind));
        item->setSizeHint(QSize(0, 36));
    }
    // Adding the title and the list to this layout moves them from the view to listPage, so they
    // travel with the stack's root page.
    listLayout->addWidget(listTitle_);
    listLayout->addWidget(list_, 1);
    // A click or Return opens the row; a style that activates on click reports both.
    const auto open = [this](QListWidgetItem* item) {
        // The first report sets open_ through openDocument(), so the second one for the same click
        // does nothing instead of building the page again.
        if (!open_)
            openDocument(SVNativeLegalDocumentKind(item->data(Qt::UserRole).toInt()));
    };
    connect(list_, &QListWidget::itemActivated, this, open);
    connect(list_, &QListWidget::itemClicked, this, open);

    navigation_->setRoot(listPage, QStringLiteral("条款"));
    connect(navigation_, &MacNavigationStack::currentChanged, this, [this] {
        // Depth 1 means only the list is left, however the user got back to it. Without this reset
        // the guard above would ignore every further click.
        if (navigation_->depth() == 1)
            open_.reset();
        Q_EMIT pageChanged();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigation_);
    retranslate();
}

// Going back to the list first keeps at most one document above it, so opening while another is on
// show takes the depth from 2 to 1 and back to 2. open_ is set after showList(), which clears it,
// and before the push, so listeners to pageChanged() already find the new kind.
void MacLegalDocuments::openDocument(SVNativeLegalDocumentKind kind) {
    showList();
    open_ = kind;
    navigation_->push(buildPage(kind), title(kind));
    navigation_->backButton()->setObjectName(QStringLiteral("legalDocumentBack"));
}

void MacLegalDocuments::setListTitleVisible(bool visible) {
    listTitle_->setVisible(visible);
}

void MacLegalDocuments::showList() {
    // back() does the work in the condition and returns false once there is nothing left to leave;
    // on the list itself the loop ends at once.
    while (navigation_->back()) {
    }
    open_.reset();
}

// The result has no parent in either case; openDocument() hands it straight to the stack.
QWidget* MacLegalDocuments::buildPage(SVNativeLegalDocumentKind kind) {
    const std::optional<SVNativeLegalDocument> document = SVNativeLegalDocument::document(kind, documents_);
    if (!document)
        return unavailablePlaceholder(nullptr);

    auto* column = new QWidget();
    // Lets the text column take the width it is offered, within the 850 given to the scroll area
    // below.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(24, 24, 24, 24);
    blocks->setSpacing(14);
    for (const SVNativeLegalDocument::Block& block : document->blocks)
        blocks->addWidget(blockLabel(block, column));
    // Spare height goes below the text, never between the blocks.
    blocks->addStretch(1);
    QScrollArea* scroll = makeCentredScrollArea(column, 850);
    scroll->setObjectName(QStringLiteral("legalDocumentPage"));
    return scroll;
}

void MacLegalDocuments::retranslate() {
    listTitle_->setText(localizedText(QStringLiteral("条款")));
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        item->setText(localizedText(title(SVNativeLegalDocumentKind(item->data(Qt::UserRole).toInt()))));
    }
    if (open_)
        openDocument(*open_);
}

void MacLegalDocuments::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
