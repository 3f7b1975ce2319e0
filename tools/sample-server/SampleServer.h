#pragma once

#include "SampleData.h"
#include "support/FakeServer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace skyvane::sample {

class RouteContext;

// The test harness's HTTPS server answering the web API from a seeded data set, for the demo and
// for tests that want a server with state. Each endpoint family registers its routes in a file of
// its own (SessionRoutes.cpp, ...); a GET for the path of a seeded image returns its bytes.
class SampleServer : public QObject {
    Q_OBJECT
public:
    using Route = std::function<test::ScriptedReply(RouteContext&)>;

    // Port 0 takes a free port; the certificates are those of TestCertificates::instance() unless
    // given. Throws std::runtime_error when the server cannot start.
    explicit SampleServer(QObject* parent = nullptr, quint16 port = 0,
                          const test::TestCertificates* certificates = nullptr);

    test::FakeServer& http() { return *http_; }
    SampleData& data() { return data_; }
    QUrl baseUrl() const { return http_->baseUrl(); }

    void addRoute(const QByteArray& method, const QString& path, Route route);
    // Writes method, path and status of every request to stderr; never a query, header or body,
    // so tokens and passwords stay out of the log.
    void setLogRequests(bool on) { logRequests_ = on; }

private:
    test::ScriptedReply dispatch(const test::RecordedRequest& request);
    test::ScriptedReply answer(const test::RecordedRequest& request);

    void addSessionRoutes();
    void addProfileRoutes();
    void addPhotoRoutes();
    void addCommunityRoutes();
    void addAccountRoutes();
    void addShellRoutes();
    void addHomeRoutes();
    void addGalleryRoutes();
    void addAirportRoutes();
    void addUploadRoutes();
    void addSecurityRoutes();
    void addPhotoDetailRoutes();
    void addRelatedRoutes();
    void addAdminRoutes();
    void addDirectMessageRoutes();
    void addActivityRoutes();
    void addMailRoutes();
    void addStaffDataRoutes();
    void addReviewTeamRoutes();
    void addAchievementRoutes();
    void addUserAdminRoutes();
    void addCustomerServiceRoutes();
    void addNovemberCampaignRoutes();
    void addOfficialGroupRoutes();
    void addSiriPreviewRoutes();
    void addModerationRoutes();
    // Wraps the public gallery, featured, announcement and hotspot routes: keep it last.
    void addContentAdminRoutes();
    void addSearchRoutes();
    void addMemberProfileRoutes();

    SampleData data_;
    test::FakeServer* http_;
    QHash<QString, QHash<QByteArray, Route>> routes_; // path → method → route
    bool logRequests_ = false;
    // The activities' ids and titles as they stand now, for the global search.
    std::function<QList<QPair<qint64, QString>>()> activityTitles_;
};

} // namespace skyvane::sample
