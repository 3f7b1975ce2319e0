#pragma once

// The QR detection module (zxing-cpp), loaded when an administrator first picks the official
// group's QR image (ui/FeatureModule.h).

#include <QImage>
#include <QObject>

namespace skyvane {

class QRCodeModule {
public:
    virtual ~QRCodeModule() = default;
    // Whether the decoded picture holds at least one readable QR code. Safe from any thread.
    virtual bool containsQRCode(const QImage& decoded) const = 0;
};

inline constexpr char kQRCodeModuleName[] = "skyvane_module_qr";

} // namespace skyvane

Q_DECLARE_INTERFACE(skyvane::QRCodeModule, "org.skyvane.QRCodeModule/1")
