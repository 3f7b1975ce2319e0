/*
 * Builds the home page once and keeps the photo feed in its middle current from three network
 * requests. load_ drives load(), which fills hot_, featured_ and latest_ together or sets error_;
 * renderFeed() rebuilds the sections from those members and loading(). The other parts of the page
 * stay outside that rebuild. In the constructor, load_ must exist before renderFeed() runs, and
 * refresh_ and footer_ before retranslate().
 */
#include "browse/MacHomeView.h"

#include "browse/MacDiscoveryView.h"
#include "browse/MacHomeExtras.h"
#include "net/APIRequest.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Preferences.h"
#include "ui/KeyedView.h"
#include "ui/MacAdaptiveGridLayout.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// The three feeds deliver different item types; renderFeed() reduces them to this shape so that
// homeSection() can draw them alike.
struct HomeTileValues {
    qint64 id;
    QString title;
    std::optional<QUrl> url;
};

QWidget* homeSection(const char* titleKey, const QString& objectName, const QList<HomeTileValues>& tiles) {
    auto* section = new QWidget();
    section->setObjectName(objectName);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(makeStyledLabel(localizedText(QString::fromUtf8(titleKey)), TextStyle::Title2, section,
                                      QFont::DemiBold));
    auto* grid = new MacAdaptiveGridLayout(230, 420, 20, 20);
    for (const HomeTileValues& tile : tiles)
        grid->addWidget(new MacPhotoTile(tile.id, tile.title, tile.url, section));
    layout->addLayout(grid);
    return section;
}

} // namespace

MacHomeView::MacHomeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home"));
    refresh_ = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), QString(), this);
    refresh_->setObjectName(QStringLiteral("homeRefresh"));
    connect(refresh_, &QAction::triggered, this, &MacHomeView::refresh);
    addAction(refresh_);

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("homePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(32);

    // The builder asks the session when it is called instead of capturing the user here. It
    // depends on the same two values, id and role, that campaignCardIdentity() puts into the key.
    card_ = new KeyedView(&MacHomeView::campaignCardIdentity, [] {
        const std::optional<User>& user = MacSession::shared().user();
        return MacViewFactory::shared().makeNovemberLeaderboardCard(
            user ? std::optional(user->id) : std::nullopt, user ? std::optional(user->role) : std::nullopt,
            [] { openWindow(scene::kUpload); });
    });
    card_->setObjectName(QStringLiteral("campaignCard"));
    column->addWidget(card_);
    discovery_ = new MacDiscoveryView(false, page);
    column->addWidget(discovery_);
    auto* feedHost = new QWidget(page);
    feed_ = new QVBoxLayout(feedHost);
    feed_->setContentsMargins(0, 0, 0, 0);
    feed_->setSpacing(32);
    column->addWidget(feedHost);
    extras_ = new MacHomeExtras(page);
    column->addWidget(extras_);
    footer_ = buildFooter();
    column->addWidget(footer_);
    auto* scroll = makeCentredScrollArea(page, 1600);
    scroll->setObjectName(QStringLiteral("homeScroll"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    // renderFeed() reads loading(), so the feed is redrawn when that state changes and not just
    // when data arrives.
    connect(load_, &KeyedLoad::runningChanged, this, [this](bool running) {
        refresh_->setEnabled(!running);
        renderFeed();
    });
    const std::optional<qint64> viewer = MacSession::shared().userID();
    MacViewFactory::shared().applyOfficialGroupHomeOverlay(scroll, viewer);
    retranslate();
    renderFeed();
}

bool MacHomeView::loading() const {
    return load_->running();
}

void MacHomeView::refresh() {
    if (load_->running())
        return;
    load_->reload();
}

QString MacHomeView::campaignCardIdentity() {
    const std::optional<User>& user = MacSession::shared().user();
    // A member 42 with role editor gives november-42-editor; without a user the result is
    // november-0-guest.
    return QStringLiteral("november-") + QString::number(user ? user->id : 0) + u'-' +
           (user ? user->role : QStringLiteral("guest"));
}

std::optional<QUrl> MacHomeView::filingLookupURL() {
    // StrictMode makes QUrl reject a malformed address instead of repairing it. An unset
    // preference parses to an empty QUrl, which is invalid and ends in nullopt too.
    const QUrl url(Preferences::shared().text(QString::fromLatin1(kFilingLookupURLKey)).trimmed(),
                   QUrl::StrictMode);
    // QUrl stores the scheme in lower case, so HTTPS in the preference passes as well; an address
    // without a host does not.
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Drops the old error and redraws at once, but leaves the old photos on the page. A run found
// superseded after its requests returns without storing, redrawing or emitting loadFinished().
QCoro::Task<void> MacHomeView::load(KeyedLoad::Run run) {
    error_.reset();
    renderFeed();
    APIClient& client = APIClient::shared();
    // One child source: the first failure stops the requests still running.
    CancellationSource children;
    // Passes a cancelled run on to the three requests. The callback refers to the local children,
    // so the registration is declared after it and is destroyed before it.
    const auto cancelChildren = run.token().onCancel([&children] { children.cancel(); });
    // The requests are started here and awaited further down, so they overlap instead of running
    // one after another.
    auto hotRequest = client.request<HotPhotosResponse>(
        QStringLiteral("api/get_hot_photos.php"), QStringLiteral("GET"), {}, {}, {}, {}, children.token());
    auto featuredRequest = client.request<FeaturedResponse>(
        QStringLiteral("api/featured.php"), QStringLiteral("GET"), {}, {}, {}, {}, children.token());
    auto latestRequest = client.request<GalleryResponse>(
        QStringLiteral("api/gallery.php"), QStringLiteral("GET"),
        QueryItems{{QStringLiteral("limit"), QStringLiteral("18")}}, {}, {}, {}, children.token());
    try {
        HotPhotosResponse hot = co_await std::move(hotRequest);
        FeaturedResponse featured = co_await std::move(featuredRequest);
        GalleryResponse latest = co_await std::move(latestRequest);
        if (!run.isCurrent())
            co_return;
        // The lists are replaced after the last await, so a failure of one request leaves the
        // previous three untouched.
        hot_ = std::move(hot.data);
        featured_ = std::move(featured.data);
        // A photos list that is present wins even when it is empty; data is the fallback, and a
        // reply with neither counts as no photos.
        latest_ = latest.photos ? std::move(*latest.photos) : latest.data.value_or(QList<PhotoItem>{});
    } catch (...) {
        // Reached by a failed request and by a superseded run whose children were cancelled; the
        // check below keeps the latter from showing an error.
        children.cancel();
        if (!run.isCurrent())
            co_return;
        error_ = describeError(std::current_exception());
    }
    renderFeed();
    Q_EMIT loadFinished();
}

void MacHomeView::renderFeed() {
    discardLayoutItems(feed_);
    if (error_) {
        auto* errorView = new MacErrorView(*error_, [this]() -> QCoro::Task<void> {
            refresh();
            co_return;
        });
        errorView->setObjectName(QStringLiteral("homeError"));
        feed_->addWidget(errorView);
    }
    // Shown while there are no latest photos to look at; a refresh over existing ones goes without
    // the indicator.
    if (loading() && latest_.isEmpty()) {
        feed_->addWidget(makeLoadingIndicator(QStringLiteral("homeLoading")));
    }
    if (!hot_.isEmpty()) {
        QList<HomeTileValues> tiles;
        for (const HotPhotoItem& item : hot_)
            tiles.append({item.id, item.title.value_or(QString()), item.imageURL()});
        feed_->addWidget(homeSection("HOT 照片", QStringLiteral("hotSection"), tiles));
    }
    if (!featured_.isEmpty()) {
        QList<HomeTileValues> tiles;
        // An entry that names its photo passes photoID to the tile; otherwise the entry's own id
        // stands in.
        for (const FeaturedItem& item : featured_)
            tiles.append({item.photoID.value_or(item.id), item.title.value_or(QString()), item.imageURL()});
        feed_->addWidget(homeSection("精选照片", QStringLiteral("featuredSection"), tiles));
    }
    if (!latest_.isEmpty()) {
        QList<HomeTileValues> tiles;
        for (const PhotoItem& item : latest_)
            tiles.append({item.id, item.title, item.imageURL()});
        feed_->addWidget(homeSection("最新作品", QStringLiteral("latestSection"), tiles));
    }
}

// The filing number is read once, here, so a changed preference shows up in a newly built page;
// without a number there is no link. The lookup address is read at each click, which does nothing
// if the address is unusable.
QWidget* MacHomeView::buildFooter() {
    auto* footer = new QWidget();
    footer->setObjectName(QStringLiteral("homeFooter"));
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);
    const QString number = Preferences::shared().text(QString::fromLatin1(kFilingNumberKey)).trimmed();
    if (!number.isEmpty()) {
        auto* link = new QPushButton(number, footer);
        link->setObjectName(QStringLiteral("filingLink"));
        link->setFlat(true);
        link->setAutoDefault(false);
        link->setCursor(Qt::PointingHandCursor);
        applyTextStyle(link, TextStyle::Caption);
        connect(link, &QPushButton::clicked, this, [] {
            if (const std::optional<QUrl> url = filingLookupURL())
                QDesktopServices::openUrl(*url);
        });
        layout->addWidget(link, 0, Qt::AlignHCenter);
    }
    auto* version = makeStyledLabel(appVersionString(), TextStyle::Caption, footer);
    version->setObjectName(QStringLiteral("appVersion"));
    applySecondaryTextColor(version, palette());
    layout->addWidget(version, 0, Qt::AlignHCenter);
    return footer;
}

void MacHomeView::retranslate() {
    refresh_->setText(localizedText(QStringLiteral("刷新")));
    if (auto* link = footer_->findChild<QPushButton*>(QStringLiteral("filingLink")))
        link->setAccessibleDescription(localizedText(QStringLiteral("打开工信部备案查询")));
}

void MacHomeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Section titles are translated while they are built, so the feed is rebuilt from the lists in
    // memory; no request is sent.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        renderFeed();
    }
}

} // namespace skyvane
