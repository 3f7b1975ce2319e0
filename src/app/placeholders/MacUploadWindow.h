#pragma once

#include "ui/MacContentUnavailableView.h"

#include <optional>

namespace skyvane {

// The upload window's content: a new upload, or the re-upload of one photo. Stands in until its
// feature is built: shows its title.
class MacUploadWindow : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacUploadWindow(std::optional<qint64> reuploadPhotoID, QWidget* parent = nullptr)
        : MacContentUnavailableView(reuploadPhotoID ? QStringLiteral("重新上传") : QStringLiteral("上传照片"),
                                    QStringLiteral("plus"), parent),
          reuploadPhotoID_(reuploadPhotoID) {}
    std::optional<qint64> reuploadPhotoID() const { return reuploadPhotoID_; }

private:
    std::optional<qint64> reuploadPhotoID_;
};

} // namespace skyvane
