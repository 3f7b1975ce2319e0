/*
 * Answers HTTP requests from a table that leads from path to method to route function. The
 * constructor creates the server, lets the endpoint families fill the table and then installs
 * dispatch() as the handler. dispatch() gets its reply from answer() and logs it if asked;
 * answer() runs the matching route on the shared data_, or else looks for a seeded image.
 */
#include "SampleServer.h"

#include "RouteContext.h"

#include <QtGlobal>

#include <cstdio>
#include <exception>

namespace skyvane::sample {

SampleServer::SampleServer(QObject* parent, quint16 port, const test::TestCertificates* certificates)
    : QObject(parent), http_(new test::FakeServer(this, port, certificates)) {
    addSessionRoutes();
    addProfileRoutes();
    addPhotoRoutes();
    addCommunityRoutes();
    addAccountRoutes();
    addShellRoutes();
    addHomeRoutes();
    addGalleryRoutes();
    addAirportRoutes();
    addUploadRoutes();
    addSecurityRoutes();
    // Before the photo window's routes, whose large photo stays the last one seeded.
    addAdminRoutes();
    addPhotoDetailRoutes();
    addRelatedRoutes();
    addMemberProfileRoutes();
    addDirectMessageRoutes();
    addActivityRoutes();
    addMailRoutes();
    addStaffDataRoutes();
    addReviewTeamRoutes();
    addAchievementRoutes();
    addUserAdminRoutes();
    addCustomerServiceRoutes();
    addOfficialGroupRoutes();
    addModerationRoutes();
    addSearchRoutes();
    addNovemberCampaignRoutes();
    addSiriPreviewRoutes();
    addContentAdminRoutes();
    // Installed last, so the handler starts out with the built-in routes in place.
    http_->setHandler([this](const test::RecordedRequest& request) { return dispatch(request); });
}

// A second route for the same path and method replaces the first, so the order of registration
// matters.
void SampleServer::addRoute(const QByteArray& method, const QString& path, Route route) {
    routes_[path].insert(method, std::move(route));
}

test::ScriptedReply SampleServer::dispatch(const test::RecordedRequest& request) {
    test::ScriptedReply reply = answer(request);
    if (logRequests_) {
        std::fprintf(stderr, "%s /%s -> %d\n", request.method.constData(), request.path.toUtf8().constData(),
                     reply.status);
    }
    return reply;
}

test::ScriptedReply SampleServer::answer(const test::RecordedRequest& request) {
    if (const auto path = routes_.constFind(request.path); path != routes_.constEnd()) {
        const auto route = path->constFind(request.method);
        // A path with routes never falls through to the images: a method it lacks gets 405 rather
        // than 404.
        if (route == path->constEnd())
            return failed(QStringLiteral("不支持的请求方法"), 405);
        // An exception from a route becomes a 500 reply instead of leaving the handler.
        try {
            RouteContext context(request, data_);
            return (*route)(context);
        } catch (const std::exception& error) {
            qWarning("sample server: %s %s failed: %s", request.method.constData(), qPrintable(request.path),
                     error.what());
            return failed(QStringLiteral("服务器内部错误"), 500);
        }
    }
    if (request.method == "GET") {
        if (const SampleImage* image = data_.image(request.path))
            return test::ScriptedReply::bytes(image->bytes, image->contentType);
    }
    return failed(QStringLiteral("示例服务器没有这个接口"), 404);
}

} // namespace skyvane::sample
