/*
 * Fetches photos related to the one on show and lays them out as titled grids. setPhoto reports a
 * changed id to KeyedLoad, whose run calls load; load clears the old reply, waits for the new one
 * and passes it to setResult, which rebuilds the sections and then emits resultChanged. The
 * unfiltered reply is kept and filtered on each rebuild, so a language change needs no new
 * request. As the photo can change during a wait, load checks again after each one.
 */
#include "photo/MacRelatedPhotos.h"

#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacPhotoTile.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kRelatedSectionSpacing = 24;
constexpr int kRelatedColumns = 3;
constexpr int kRelatedMinColumnWidth = 10;

bool isPhotoOnShow(const PhotoItem& item, const PhotoDetail& photo) {
    return item.id == photo.id;
}

} // namespace

MacRelatedPhotos::MacRelatedPhotos(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("relatedPhotos"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kRelatedSectionSpacing);
    // The key is the id of the photo on show, read from photo_ at the moment KeyedLoad asks.
    keyed_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return load(std::move(run)); },
        [this] { return photo_ ? QString::number(photo_->id) : QString(); });
}

void MacRelatedPhotos::setPhoto(std::optional<PhotoDetail> photo) {
    // Compared before photo_ is overwritten. A fresh copy of photo 7 over photo 7 starts no load
    // and leaves the tiles alone; going from 7 to 8, or to none, reports a change.
    const bool sameRecord = photo_ && photo && photo_->id == photo->id;
    photo_ = std::move(photo);
    // photo_ must already hold the new record here, since the key function reads it.
    if (!sameRecord)
        keyed_->keyMayHaveChanged();
    if (!photo_)
        setResult(std::nullopt);
}

QCoro::Task<void> MacRelatedPhotos::load(KeyedLoad::Run run) {
    // The previous photo's tiles go before the request starts, so a failure further down can
    // simply return and leave the block empty.
    setResult(std::nullopt);
    if (!photo_)
        co_return;
    // Copied because photo_ may be replaced or emptied while the coroutine waits.
    const qint64 photoID = photo_->id;
    auto preference = loadRecommendationPreference();
    const bool personalized = co_await std::move(preference);
    if (!run.isCurrent())
        co_return;
    std::optional<MacRelatedResponse> reply;
    try {
        auto fetching = fetchRelatedPhotos(photoID, personalized, run.token());
        reply = co_await std::move(fetching);
    } catch (...) {
        // Every failure is silent: the block stays empty.
        co_return;
    }
    // rebuild filters the reply against photo_, so a reply for photo 7 must not be stored once
    // photo 8 is on show.
    if (!run.isCurrent() || !photo_ || photo_->id != photoID)
        co_return;
    // A reply that reports failure or names another source photo is dropped like a failed request.
    if (reply->success && reply->sourcePhotoID == photoID)
        setResult(std::move(reply));
}

// The lists are filtered independently and keep the reply's order, so one photo may appear in more
// than one section.
MacRelatedPhotos::Sections MacRelatedPhotos::sectionsFor(const MacRelatedResponse& reply,
                                                         const PhotoDetail& photo) {
    Sections out;
    for (const PhotoItem& item : reply.recommended) {
        if (!isPhotoOnShow(item, photo))
            out.recommended.append(item);
    }
    // Upper-cased on both sides, so "b-12ab" matches "B-12AB". A blank registration matches
    // nothing; otherwise photos without one would count as the same aircraft.
    const QString registration = photo.registrationNumber.value_or(QString()).toUpper();
    if (!registration.isEmpty()) {
        for (const PhotoItem& item : reply.aircraft) {
            const QString theirs = item.registrationNumber.value_or(QString());
            if (!theirs.isEmpty() && theirs.toUpper() == registration && !isPhotoOnShow(item, photo))
                out.aircraft.append(item);
        }
    }
    // Without an uploader on the record the section stays empty, and items that lack one are
    // skipped.
    if (photo.userID) {
        for (const PhotoItem& item : reply.photographer) {
            if (item.userID && *item.userID == *photo.userID && !isPhotoOnShow(item, photo))
                out.photographer.append(item);
        }
    }
    return out;
}

// Clearing an already empty block does nothing and emits nothing. Otherwise the sections are
// rebuilt before the signal, so a listener that calls tiles() gets the new ones.
void MacRelatedPhotos::setResult(std::optional<MacRelatedResponse> result) {
    if (!result && !result_)
        return;
    result_ = std::move(result);
    rebuild();
    Q_EMIT resultChanged();
}

void MacRelatedPhotos::rebuild() {
    // Deleting a section takes its heading and tiles with it, and the layout drops the deleted
    // widget by itself.
    for (QWidget* section : std::as_const(sections_))
        delete section;
    sections_.clear();
    titles_.clear();
    if (!result_ || !photo_)
        return;
    const Sections sections = sectionsFor(*result_, *photo_);
    const std::pair<QString, const QList<PhotoItem>*> order[] = {
        {QStringLiteral("猜你喜欢"), &sections.recommended},
        {QStringLiteral("该飞机的更多照片"), &sections.aircraft},
        {QStringLiteral("该摄影师的更多图片"), &sections.photographer},
    };
    for (const auto& [title, items] : order) {
        if (items->isEmpty())
            continue;
        auto* section = new QWidget(this);
        section->setObjectName(QStringLiteral("relatedSection"));
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        auto* heading = makeStyledLabel(localizedText(title), TextStyle::Headline, section);
        heading->setProperty("sourceText", title);
        column->addWidget(heading);
        auto* grid = new QGridLayout();
        // The three columns share the width equally even when a section has one or two tiles, so a
        // lone tile's column does not spread across the row.
        for (int c = 0; c < kRelatedColumns; ++c) {
            grid->setColumnStretch(c, 1);
            grid->setColumnMinimumWidth(c, kRelatedMinColumnWidth);
        }
        for (qsizetype i = 0; i < items->size(); ++i) {
            const PhotoItem& item = items->at(i);
            auto* tile = new MacPhotoTile(item.id, item.title, item.imageURL(), section);
            // Filled row by row: the item at index 4 goes to row 1, column 1.
            grid->addWidget(tile, int(i / kRelatedColumns), int(i % kRelatedColumns));
        }
        column->addLayout(grid);
        layout_->addWidget(section);
        sections_.append(section);
        titles_.append(title);
    }
}

QList<MacPhotoTile*> MacRelatedPhotos::tiles() const {
    QList<MacPhotoTile*> out;
    for (QWidget* section : sections_) {
        // Tiles are made as direct children of their section, in item order, so this search
        // returns them in the order shown.
        for (MacPhotoTile* tile : section->findChildren<MacPhotoTile*>(Qt::FindDirectChildrenOnly))
            out.append(tile);
    }
    return out;
}

QStringList MacRelatedPhotos::sectionTitles() const {
    return titles_;
}

// Redraws from the stored reply, without a request or a resultChanged signal.
void MacRelatedPhotos::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace skyvane
