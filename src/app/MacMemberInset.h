#pragma once

#include <QWidget>

class QLabel;

namespace skyvane {

class MacRemoteImage;

// The signed-in member at the foot of the sidebar: round avatar, name and role. Hidden while
// signed out.
class MacMemberInset : public QWidget {
    Q_OBJECT
public:
    explicit MacMemberInset(QWidget* parent = nullptr);

    QString username() const;
    QString roleText() const;
    MacRemoteImage* avatar() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();

    class Avatar;
    Avatar* avatar_;
    MacRemoteImage* image_;
    QLabel* name_;
    QLabel* role_;
};

} // namespace skyvane
