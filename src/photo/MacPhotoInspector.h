#pragma once

#include "model/PhotoDetail.h"

#include <QScrollArea>

#include <optional>

class QVBoxLayout;

namespace skyvane {

// The photo window's right-hand column: the record as a read-only form (summary with the
// photographer link and the counts, the photo's information with the reviewer credits, the EXIF
// values). Every text is selectable; server texts are plain text. Empty while no record is loaded.
class MacPhotoInspector : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 260;
    static constexpr int kIdealWidth = 300;
    static constexpr int kMaxWidth = 420;

    explicit MacPhotoInspector(QWidget* parent = nullptr);

    void setPhoto(std::optional<PhotoDetail> photo);
    const std::optional<PhotoDetail>& photo() const { return photo_; }
    // The EXIF keys in the order shown.
    static QStringList exifKeysInOrder(const QMap<QString, QString>& exif);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    std::optional<PhotoDetail> photo_;
    QWidget* form_ = nullptr;
};

} // namespace skyvane
