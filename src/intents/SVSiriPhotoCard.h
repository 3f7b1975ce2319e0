#pragma once

// The card of one public photo that a photo intent shows: the preview, the name, the
// registration and the aircraft type, airport and photographer.

#include "intents/SVSiriPhotoEntity.h"

#include <QWidget>

namespace skyvane {

class SVSiriPhotoCard : public QWidget {
    Q_OBJECT
public:
    explicit SVSiriPhotoCard(SVSiriPhotoEntity photo, QWidget* parent = nullptr);

    const SVSiriPhotoEntity& photo() const { return photo_; }

private:
    SVSiriPhotoEntity photo_;
};

} // namespace skyvane
