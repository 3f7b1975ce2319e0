/*
 * Lays out a photo's card from top to bottom: header, name, registration and one row for each
 * further detail that is not empty. The constructor builds all of this at once except the preview,
 * whose decode is queued and watched; when it ends with an image, the picture is inserted under
 * the header and a free-standing card grows to fit. The name label breaks its own lines and does
 * so again whenever its width or font changes.
 */
#include "intents/SVSiriPhotoCard.h"

#include "intents/SVIntentText.h"
#include "intents/SVSiriPhotoPreview.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "ui/MonospacedFont.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kCardSpacing = 10;
constexpr int kCardPadding = 16;
constexpr qreal kCardPreviewRadius = 12;
constexpr int kCardNameLines = 2;

// The preview, as wide as the card and as tall as its aspect ratio needs, with rounded corners.
class SiriCardPreview : public QWidget {
public:
    explicit SiriCardPreview(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setObjectName(QStringLiteral("siriCardPreview"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the picture's ratio in whole pixels, rounded down: a 1600 x 900 image at width 320
    // needs 320 * 900 / 1600 = 180. The test keeps an empty image from dividing by zero.
    int heightForWidth(int width) const override {
        return image_.width() > 0 ? width * image_.height() / image_.width() : 0;
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The layout may give another shape than the ratio asks for, so the picture is fitted and
        // centred: 1600 x 900 in a 400 x 300 widget is drawn at 400 x 225 with 37.5 free above and
        // below. The rounded corners follow this rectangle, not the widget's edges.
        const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(QRectF(rect()).center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(target, kCardPreviewRadius, kCardPreviewRadius);
        painter.setClipPath(clip);
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

// Plain text on at most two lines; what does not fit ends with an ellipsis.
class SiriCardNameLabel : public QLabel {
public:
    SiriCardNameLabel(QString text, QWidget* parent) : QLabel(parent), fullText_(std::move(text)) {
        setObjectName(QStringLiteral("siriCardName"));
        setTextFormat(Qt::PlainText);
        // The lines are cut here, each to the width: the label must not wrap them again.
        setWordWrap(false);
        // Ignored across, so the length of the text has no say in the card's width; the cut
        // follows the width and must not in turn decide it. Maximum down, so the label takes no
        // more height than its lines need.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        // The style is applied before the first cut, which measures with the label's font.
        applyTextStyle(this, TextStyle::Headline);
        setToolTip(plainToolTip(fullText_));
        cut();
    }
    const QString& fullText() const { return fullText_; }

protected:
    // A new width moves the line breaks, so the text is cut again from the full name and not from
    // what is shown; a wider label thus gets back the words it had lost.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        cut();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            cut();
    }

private:
    // Lets QTextLayout find the breaks and joins the lines with newlines. A name that fits on one
    // line ends the loop early, because the next createLine() is invalid.
    void cut() {
        // The floor of 40 gives the layout a workable width while the label is still narrower than
        // that or has no room yet.
        const int width = std::max(40, contentsRect().width());
        const QFontMetrics metrics(font());
        QTextLayout layout(fullText_, font());
        layout.beginLayout();
        QStringList lines;
        for (int n = 0; n < kCardNameLines; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            const QString piece = fullText_.mid(line.textStart(), line.textLength());
            // On the last allowed line with text left over, everything from that line's start is
            // elided, not just the piece that fitted; the piece alone would fit and get no
            // ellipsis. simplified() turns line breaks in the rest into spaces, so it stays one
            // line.
            if (n == kCardNameLines - 1 && line.textStart() + line.textLength() < fullText_.size())
                lines.append(
                    metrics.elidedText(fullText_.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            else
                lines.append(piece.trimmed());
        }
        layout.endLayout();
        const QString shown = lines.join(u'\n');
        // The label is touched only when the cut has changed, so a resize that keeps the breaks
        // does not set the text again.
        if (shown != text())
            setText(shown);
    }
    QString fullText_;
};

// The preview's decode, queued ahead of the pages' pictures: the card shows without it until it
// ends, and a card closed before then drops it. None without a preview.
QFutureWatcher<DecodedPicture>* decodeCardPreview(const std::optional<SVSiriPreviewFile>& preview,
                                                  QObject* card) {
    if (!preview || preview->data.isEmpty())
        return nullptr;
    // Shared by the queue and the watcher's destroyed handler, so it stays valid whichever of the
    // two ends first.
    auto drop = std::make_shared<DecodeDrop>();
    auto* decoding = new QFutureWatcher<DecodedPicture>(card);
    // The watcher is a child of the card, so closing the card destroys it and drops a decode still
    // under way. The connection has no receiver object because the handler needs only the captured
    // pointer.
    QObject::connect(decoding, &QObject::destroyed, [drop] { drop->drop(); });
    decoding->setFuture(queueServerPicture(preview->data, kSiriPreviewMaxPixels, true, drop));
    return decoding;
}

// The name is a prefix for three object names: "siriCardType" gives the row that name and its
// labels "siriCardTypeLabel" and "siriCardTypeValue". The key goes through intentText, while the
// value is shown as it was given.
QWidget* siriCardRow(const QString& key, const QString& value, const char* name, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = makeStyledLabel(intentText(key), TextStyle::Body, row);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    auto* shown = makeStyledLabel(value, TextStyle::Body, row);
    shown->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A long value wraps within its share of the row instead of forcing the card wider.
    shown->setWordWrap(true);
    applySecondaryTextColor(shown, row->palette());
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(shown, 1);
    return row;
}

} // namespace

SVSiriPhotoCard::SVSiriPhotoCard(SVSiriPhotoEntity photo, QWidget* parent)
    : QWidget(parent), photo_(std::move(photo)) {
    setObjectName(QStringLiteral("siriPhotoCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kCardSpacing);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("siriCardHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* brand = makeStyledLabel(QStringLiteral("Skyvane"), TextStyle::Caption, header, QFont::DemiBold);
    brand->setObjectName(QStringLiteral("siriCardBrand"));
    applySecondaryTextColor(brand, palette());
    auto* symbol = new QLabel(header);
    symbol->setObjectName(QStringLiteral("siriCardSymbol"));
    // The symbol takes its height from the brand's font, so the brand label has to be styled
    // first.
    const int symbolSize = QFontMetrics(brand->font()).height();
    showSymbol(symbol, QStringLiteral("airplane"), symbolSize, QIcon::Disabled);
    headerLayout->addWidget(brand);
    headerLayout->addStretch(1);
    headerLayout->addWidget(symbol);
    layout->addWidget(header);

    if (auto* decoding = decodeCardPreview(photo_.preview, this)) {
        // Owned by the card: a card closed before the decode ends is never reached.
        connect(decoding, &QFutureWatcherBase::finished, this, [this, layout, header, decoding] {
            // Deleted later and not at once: the watcher is still emitting the signal that runs
            // this code, and its result is read just below.
            decoding->deleteLater();
            // A decode can end without a result, for instance when it was cancelled, and result()
            // may only be asked when there is one. The null image then leaves the card as it is.
            const QImage image = decoding->future().resultCount() > 0 ? decoding->result().image : QImage();
            if (image.isNull())
                return;
            auto* preview = new SiriCardPreview(image, this);
            // Decorative: the name below says what it shows.
            preview->setAccessibleName(QString());
            // The position is looked up at insertion, since by now the name and the rows are in
            // the layout too: with the header at 0 the preview goes to 1, ahead of the name.
            layout->insertWidget(layout->indexOf(header) + 1, preview);
            // Shown now, not at the layout's next pass: until then a hidden widget takes no room in
            // the layout, the card would measure itself without it and then squeeze it into the
            // height it had.
            preview->show();
            // A card shown on its own grows to take it, as it would have been sized with it.
            if (isWindow()) {
                // The width stays and the height only grows, so a window that is already tall
                // enough keeps its size. A card inside another widget leaves its size to that
                // widget's layout.
                const int needed = heightForWidth(width());
                if (needed > height())
                    resize(width(), needed);
            }
        });
    }

    layout->addWidget(new SiriCardNameLabel(photo_.name, this));

    if (!photo_.registration.isEmpty()) {
        auto* registration = makeStyledLabel(photo_.registration, TextStyle::Title3, this, QFont::DemiBold);
        registration->setObjectName(QStringLiteral("siriCardRegistration"));
        // The monospaced font is derived from the label's styled font, so this must follow the
        // styling.
        QFont like = registration->font();
        like.setWeight(QFont::DemiBold);
        registration->setFont(monospacedFont(like));
        layout->addWidget(registration);
    }
    if (!photo_.aircraftType.isEmpty())
        layout->addWidget(siriCardRow(QStringLiteral("机型"), photo_.aircraftType, "siriCardType", this));
    if (!photo_.airport.isEmpty())
        layout->addWidget(siriCardRow(QStringLiteral("拍摄机场"), photo_.airport, "siriCardAirport", this));
    if (!photo_.photographer.isEmpty())
        layout->addWidget(
            siriCardRow(QStringLiteral("摄影师"), photo_.photographer, "siriCardPhotographer", this));
    // Takes up spare height at the bottom, so the rows stay together under the name in a tall
    // card.
    layout->addStretch(1);
}

} // namespace skyvane
