#pragma once

#include "model/PhotoDetail.h"
#include "photo/PhotoDetailRequests.h"
#include "ui/KeyedLoad.h"

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace skyvane {

class MacPhotoTile;

// The further photos under the comments: "猜你喜欢", "该飞机的更多照片" and "该摄影师的更多图片",
// each a three-column grid of tiles, and only those that keep a photo after filtering. It loads
// itself for the photo on show and the signed-in member; every failure leaves it empty and quiet.
class MacRelatedPhotos : public QWidget {
    Q_OBJECT
public:
    struct Sections {
        QList<PhotoItem> recommended;
        QList<PhotoItem> aircraft;
        QList<PhotoItem> photographer;
    };

    explicit MacRelatedPhotos(QWidget* parent = nullptr);

    // The photo on show (none while the window loads): a new id starts a new load.
    void setPhoto(std::optional<PhotoDetail> photo);
    const std::optional<MacRelatedResponse>& result() const { return result_; }
    // The tiles shown, section by section, in order.
    QList<MacPhotoTile*> tiles() const;
    // The titles of the sections shown, untranslated, in order.
    QStringList sectionTitles() const;

    // What each section keeps of a reply about `photo`: recommendations as sent; the same aircraft
    // by registration, ignoring case; the same photographer by uploader; never the photo itself.
    static Sections sectionsFor(const MacRelatedResponse& reply, const PhotoDetail& photo);

Q_SIGNALS:
    void resultChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void setResult(std::optional<MacRelatedResponse> result);
    void rebuild();

    std::optional<PhotoDetail> photo_;
    std::optional<MacRelatedResponse> result_;
    KeyedLoad* keyed_;
    QVBoxLayout* layout_;
    QList<QWidget*> sections_;
    QStringList titles_;
};

} // namespace skyvane
