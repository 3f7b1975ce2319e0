#pragma once

#include "campaign/CampaignGlass.h"

#include <QPointer>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

class MacPlainButton;

// The campaign introduced in four full-window pages, stepped with the buttons below them or the
// arrow keys. The last page's button hands on to the terms through `onComplete`; nothing else
// leaves it.
class SVNovemberCampaignPreview : public CampaignBackground {
    Q_OBJECT
public:
    SVNovemberCampaignPreview(std::function<void()> onComplete, int count, QWidget* parent = nullptr);

    int page() const { return page_; }
    int count() const { return count_; }
    // Moves by `step` pages, never before the first or past the last.
    void stepPage(int step);
    // Whether the desktop asks for page changes without the fade.
    bool reduceMotion() const;
    // Whether the current page is still fading in.
    bool transitionRunning() const;

    QLabel* indicator() const { return indicator_; }
    MacPlainButton* backButton() const { return back_; }
    MacPlainButton* forwardButton() const { return forward_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* pageColumn() const { return column_; }

    QSize sizeHint() const override;

protected:
    void retranslate() override;

private:
    void forward();
    void showPage(bool animated);

    std::function<void()> onComplete_;
    int count_;
    int page_ = 0;
    QLabel* indicator_;
    QScrollArea* scroll_;
    QVBoxLayout* holder_;
    QPointer<QWidget> column_;
    MacPlainButton* back_;
    MacPlainButton* forward_;
};

} // namespace skyvane
