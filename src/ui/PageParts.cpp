/*
 * Builds and maintains the common widgets of a page. The eliding label keeps its full text apart
 * from the shown text and cuts it anew whenever text, width or font changes. The fixed-text
 * setters store a key on the widget itself and apply it at once; retranslateFixedTexts later finds
 * those keys by walking the widget tree, so no register of widgets is kept. The make functions
 * without a parent parameter return parentless widgets, which the caller has to place.
 */
#include "ui/PageParts.h"

#include "ui/KeyedView.h"

#include "net/Localization.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

QString plainToolTip(const QString& text) {
    // An empty text must stay empty: the conversion would wrap it in a paragraph tag, and Qt shows
    // a tooltip for a string that is not empty.
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainInformativeText(QMessageBox* box, const QString& text) {
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    // Has to follow setInformativeText, which creates that label on first use; run earlier, the
    // loop would not find it.
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

QLabel* makeStyledLabel(const QString& text, TextStyle style, QWidget* parent,
                        std::optional<QFont::Weight> weight) {
    auto* label = new QLabel(text, parent);
    // The default format, AutoText, guesses from the content whether a text is markup.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style, weight);
    return label;
}

MacElidedLabel::MacElidedLabel(QString text, QWidget* parent) : QLabel(parent), fullText_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    // Ignored makes the layout disregard the width hint. That hint follows the shown text, so a
    // label once cut short would otherwise ask for the short width and might not grow back.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(plainToolTip(fullText_));
    elide();
}

void MacElidedLabel::setFullText(QString text) {
    if (text == fullText_)
        return;
    fullText_ = std::move(text);
    setToolTip(plainToolTip(fullText_));
    elide();
}

QSize MacElidedLabel::minimumSizeHint() const {
    // A width of 0 lets a layout squeeze the label below its present text; the height still comes
    // from the font.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void MacElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void MacElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Another font changes the glyph widths without necessarily resizing the label.
    if (event->type() == QEvent::FontChange)
        elide();
}

void MacElidedLabel::elide() {
    // Line breaks would make a second line: the name shows on one.
    QString line = fullText_;
    line.replace(u'\n', u' ');
    // Cuts from the full text, not from text(), so a label that grows wider gets its lost
    // characters back.
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(width(), 1)));
}

void keepKeyboardFocusInView(QScrollArea* scroll) {
    // With the scroll area as context object the connection ends when it is destroyed, so the
    // captured pointer cannot dangle.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        // The window's keyboard mark: Tab or a shortcut moved the focus, not the pointer.
        if (now && scroll->widget() && scroll->widget()->isAncestorOf(now) &&
            now->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            scroll->ensureWidgetVisible(now);
    });
}

QScrollArea* makeCentredScrollArea(QWidget* column, int maximumWidth) {
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width; at a width of its own it would leave the stretches
    // below nothing to centre in.
    scroll->setWidgetResizable(true);
    // A bar that is always there keeps the viewport equally wide whether or not the content
    // overflows, so the column does not shift.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget();
    column->setParent(canvas);
    column->setMaximumWidth(maximumWidth);
    auto* row = new QHBoxLayout();
    // The column has the only stretch factor and takes all the width up to its maximum; the rest
    // goes to both sides. With a maximum of 600, a canvas 1000 wide leaves 200 on each side, and
    // one 500 wide gives the column all 500.
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->addLayout(row);
    // Takes the spare height, so a short column stays at the top.
    canvasLayout->addStretch(1);
    scroll->setWidget(canvas);
    return scroll;
}

QWidget* makeCentredRow(QWidget* row, int maximumWidth) {
    auto* band = new QWidget();
    row->setMaximumWidth(maximumWidth);
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    // Divides the width as makeCentredScrollArea does; the layout makes the row a child of the
    // band.
    layout->addStretch(0);
    layout->addWidget(row, 1);
    layout->addStretch(0);
    return band;
}

QWidget* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the widget's foreground role, so this sets the colour of the
    // rule.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void fitPlainTextHeight(QPlainTextEdit* field, int minLines, int maxLines) {
    const QFontMetrics metrics(field->font());
    int lines = 0;
    // A block is a paragraph and may wrap, so its laid-out lines are counted. One without a layout
    // yet, or with no lines in it, counts as 1: a paragraph wrapped to 3 lines and an empty one
    // give 4.
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // std::clamp requires minLines not to exceed maxLines.
    lines = std::clamp(lines, minLines, maxLines);
    const int frame = 2 * field->frameWidth() + int(2 * field->document()->documentMargin());
    // With 4 lines, a line spacing of 16, a frame width of 1 and a document margin of 4 this is 4
    // * 16 + 2 + 8 = 74.
    field->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

QWidget* makeLoadingIndicator(const QString& objectName) {
    auto* holder = new QWidget();
    holder->setObjectName(objectName);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* bar = new QProgressBar(holder);
    // Equal bounds of 0 switch the bar to its busy animation.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return holder;
}

void discardLayoutItems(QLayout* layout) {
    // Counted first: QFormLayout warns when asked for an item it does not have.
    while (layout->count() > 0) {
        // The remaining items move down by one, so index 0 is right until the layout is empty.
        QLayoutItem* item = layout->takeAt(0);
        if (!item)
            break;
        // A nested layout's widgets belong to the page, not to the layout: deleting the layout
        // alone would leave them on screen where they were.
        if (QLayout* nested = item->layout())
            discardLayoutItems(nested);
        discardWidget(item->widget());
        // takeAt handed over ownership. For a nested layout the item is the layout itself, emptied
        // by the recursion above.
        delete item;
    }
}

namespace {

// Names of dynamic properties. They are separate so that one widget can hold a text key and a
// tooltip key at once.
constexpr const char* kFixedTextKey = "skyvaneFixedText";
constexpr const char* kFixedPlaceholderKey = "skyvaneFixedPlaceholder";
constexpr const char* kFixedToolTipKey = "skyvaneFixedToolTip";

// Serves both the first setting and the retranslation, so both use the same lookup: localizedText
// for labels, localizedLabel for buttons.
void applyFixedText(QObject* object) {
    const QString key = object->property(kFixedTextKey).toString();
    if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(localizedText(key));
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(localizedLabel(key));
}

void applyFixedToolTip(QWidget* widget) {
    const QString text = localizedText(widget->property(kFixedToolTipKey).toString());
    widget->setToolTip(text);
    widget->setAccessibleName(text);
}

} // namespace

void setFixedText(QLabel* label, const QString& key) {
    // Stored first, because applyFixedText reads the key back from the property.
    label->setProperty(kFixedTextKey, key);
    applyFixedText(label);
}

void setFixedText(QAbstractButton* button, const QString& key) {
    button->setProperty(kFixedTextKey, key);
    applyFixedText(button);
}

void setFixedPlaceholder(QLineEdit* field, const QString& key) {
    field->setProperty(kFixedPlaceholderKey, key);
    field->setPlaceholderText(localizedText(key));
}

void setFixedToolTip(QWidget* widget, const QString& key) {
    widget->setProperty(kFixedToolTipKey, key);
    applyFixedToolTip(widget);
}

void retranslateFixedTexts(QWidget* root) {
    // findChildren searches all levels but leaves out the root itself, which is therefore added.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        // A property that was never set yields an invalid QVariant, so widgets without a key keep
        // their text.
        if (widget->property(kFixedTextKey).isValid())
            applyFixedText(widget);
        if (const QVariant key = widget->property(kFixedPlaceholderKey); key.isValid()) {
            if (auto* field = qobject_cast<QLineEdit*>(widget))
                field->setPlaceholderText(localizedText(key.toString()));
        }
        if (widget->property(kFixedToolTipKey).isValid())
            applyFixedToolTip(widget);
    }
}

} // namespace skyvane
