#pragma once

#include "model/PhotoItem.h"
#include "ui/KeyedLoad.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QVBoxLayout;

namespace skyvane {

class KeyedView;
class MacDiscoveryView;
class MacHomeExtras;

// The preference keys of the footer's filing number and of the lookup page it links to; both
// empty unless the deployment sets them.
inline constexpr const char* kFilingNumberKey = "sv.mac.footer.filingNumber";
inline constexpr const char* kFilingLookupURLKey = "sv.mac.footer.filingLookupURL";

// The home page: the campaign card, discovery, "HOT 照片", "精选照片" and "最新作品", the
// community figures and the footer, on one scrolling page at most 1,600 points wide. The three
// photo lists load together and change only when all three arrived; a change of member starts a
// load that supersedes the running one. The page's "刷新" action (in actions(), for the window's
// toolbar) is disabled while a load runs.
class MacHomeView : public QWidget {
    Q_OBJECT
public:
    explicit MacHomeView(QWidget* parent = nullptr);

    const QList<HotPhotoItem>& hot() const { return hot_; }
    const QList<FeaturedItem>& featured() const { return featured_; }
    const QList<PhotoItem>& latest() const { return latest_; }
    const std::optional<QString>& error() const { return error_; }
    bool loading() const;
    QAction* refreshAction() const { return refresh_; }
    KeyedView* campaignCard() const { return card_; }
    MacDiscoveryView* discovery() const { return discovery_; }
    MacHomeExtras* extras() const { return extras_; }

    // "刷新" and "重试": a new load unless one runs.
    void refresh();

    // "november-<member id or 0>-<role or guest>".
    static QString campaignCardIdentity();
    // The lookup address when it is https; none otherwise.
    static std::optional<QUrl> filingLookupURL();

Q_SIGNALS:
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void renderFeed();
    void retranslate();
    QWidget* buildFooter();

    QList<HotPhotoItem> hot_;
    QList<FeaturedItem> featured_;
    QList<PhotoItem> latest_;
    std::optional<QString> error_;

    KeyedLoad* load_;
    QAction* refresh_;
    KeyedView* card_;
    MacDiscoveryView* discovery_;
    MacHomeExtras* extras_;
    QVBoxLayout* feed_;
    QWidget* footer_;
};

} // namespace skyvane
