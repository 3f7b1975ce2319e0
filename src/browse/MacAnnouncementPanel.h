#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace skyvane {

// The site announcement as a card over a dimmed window: the title "公告", the text (plain, as
// given, selectable, scrolling beyond 320 points) and the button "我知道了". The button, the
// Escape key and a click on the dimmed backdrop run `close`; clicks on the card do not. The
// panel covers its host widget and follows its size. It holds no state: whether it shows is the
// presenter's decision, which calls present() and dismiss().
class MacAnnouncementPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 500;
    static constexpr int kTextMaximumHeight = 320;

    MacAnnouncementPanel(QString text, std::function<void()> close, QWidget* host);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QWidget* card() const { return card_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return textLabel_; }
    QScrollArea* textScroll() const { return scroll_; }
    QPushButton* acknowledgeButton() const { return button_; }

    // Shows the panel: a fade combined with a scale from 0.96, or at once while the style asks for
    // no animation (reduced motion).
    void present();
    // Hides it the same way and then deletes it. Nothing runs `close` any more from then on.
    void dismiss();
    bool isLeaving() const { return leaving_; }
    bool isAnimating() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void requestClose();
    void layoutCard();
    void retranslate();
    bool animationsEnabled() const;
    void animate(double from, double to, std::function<void()> done);

    QString text_;
    std::function<void()> close_;
    QPointer<QWidget> host_;
    QWidget* card_;
    QLabel* title_;
    QScrollArea* scroll_;
    QLabel* textLabel_;
    QPushButton* button_;
    QPointer<QVariantAnimation> animation_;
    QPixmap cardImage_; // the card drawn once, scaled and faded while the transition runs
    double progress_ = 1.0;
    bool leaving_ = false;
    bool pressedOnBackdrop_ = false;
};

} // namespace skyvane
