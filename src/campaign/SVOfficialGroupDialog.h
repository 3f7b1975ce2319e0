#pragma once

#include "campaign/CampaignGlass.h"
#include "campaign/SVOfficialGroup.h"
#include "ui/TextStyle.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QStackedWidget;

namespace skyvane {

class MacPlainButton;
class OfficialGroupQRView;

// A plain button whose label is a row: a small progress indicator (shown while it works), then
// its text in the style, padded above and below.
MacPlainButton* makeOfficialGroupRowButton(QWidget* parent, const QString& objectName,
                                           QProgressBar*& progress, QLabel*& label, TextStyle style,
                                           bool semibold, int verticalPadding);

// The official group's glass: the campaign's surface in the shape given.
using SVGroupGlass = CampaignGlass;

// The official group's card: the QR code with "保存二维码", or why there is none, and "不再显示".
// It loads the record each time it appears, reveals itself with a short spring (a plain fade
// under reduced motion) and closes once, however often it is asked to.
class SVOfficialGroupDialog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal reveal READ reveal WRITE setReveal)
public:
    using HideAction = std::function<QCoro::Task<void>()>;

    static constexpr QSize kSheetSize{460, 560};

    SVOfficialGroupDialog(HideAction onHide, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~SVOfficialGroupDialog() override;

    // Starts the close animation; onDismiss follows when it ends. Only the first call acts.
    void closeDialog();
    // Runs the load again (the "重试" button).
    void load();
    void save();
    void hideGroup();

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    bool hiding() const { return hiding_; }
    bool closing() const { return closing_; }
    bool revealed() const { return revealed_; }
    const std::optional<SVOfficialGroupInfo>& info() const { return info_; }
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<QString>& error() const { return error_; }

    QWidget* card() const { return card_; }
    OfficialGroupQRView* qrView() const { return qr_; }
    MacPlainButton* saveButton() const { return save_; }
    MacPlainButton* hideButton() const { return hide_; }
    MacPlainButton* closeButton() const { return close_; }
    // The body now: "loading", "error", "code" or "placeholder".
    QString bodyState() const;
    QLabel* placeholderLabel() const { return placeholder_; }

    // 0 hidden, 1 shown; the card's scale and opacity and the backdrop's shade follow it.
    qreal reveal() const { return reveal_; }
    void setReveal(qreal value);
    bool reduceMotion() const;

Q_SIGNALS:
    void revealChanged(qreal value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> appear();
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSave();
    QCoro::Task<void> runHide();
    void animateReveal(bool shown);
    void render();
    void retranslate();

    HideAction onHide_;
    std::function<void()> onDismiss_;
    std::optional<SVOfficialGroupInfo> info_;
    bool loading_ = true;
    bool saving_ = false;
    bool hiding_ = false;
    bool closing_ = false;
    bool revealed_ = false;
    bool appeared_ = false;
    bool dismissed_ = false;
    std::optional<QString> notice_;
    std::optional<QString> error_;
    qreal reveal_ = 0;
    QPixmap snapshot_; // the card while it scales in or out

    QWidget* card_;
    QLabel* title_;
    MacPlainButton* close_;
    QStackedWidget* body_;
    QLabel* errorLabel_;
    MacPlainButton* retry_;
    OfficialGroupQRView* qr_;
    MacPlainButton* save_;
    QProgressBar* saveProgress_;
    QLabel* saveLabel_;
    QLabel* placeholder_;
    QLabel* notice_label_;
    MacPlainButton* hide_;
    QProgressBar* hideProgress_;
    QLabel* hideLabel_;
    QPointer<QPropertyAnimation> animation_;
    CancellationSource tasks_;
};

// A sheet inside a window: it covers the window, shades it, takes every click and the keyboard
// from the page beneath, and holds `content` in its centre at the content's fixed size. It needs
// no window manager, so it behaves the same under any desktop. Deletes itself when `content`
// goes.
class OfficialGroupSheetLayer : public QWidget {
    Q_OBJECT
public:
    OfficialGroupSheetLayer(QWidget* window, SVOfficialGroupDialog* content);
    ~OfficialGroupSheetLayer() override;

    SVOfficialGroupDialog* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void place();

    QPointer<SVOfficialGroupDialog> content_;
    QPointer<QWidget> previousFocus_;
};

} // namespace skyvane
