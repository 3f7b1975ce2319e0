#pragma once

// Members for the application's tests, signed in the way the account flows do it: a sign-in
// reply handed to the session, the token kept in an in-memory secret store. No server is asked.

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

#include <QTest>

#include <memory>

namespace skyvane::test {

// Call once, in initTestCase, before anything else touches the client or the session. The launch
// restore runs with no stored token, so it sends nothing and the session stops restoring.
// A test that makes the secret store fail hands in its own.
inline void prepareSession(
    std::shared_ptr<MemoryCredentialBackend> backend = std::make_shared<MemoryCredentialBackend>()) {
    APIClient::setSharedCredentialBackend(std::move(backend));
    MacSession& session = MacSession::shared();
    session.setBootstrapped(true);
    if (awaitVoid(session.restore()))
        qFatal("the launch restore failed");
    if (session.restoring())
        qFatal("the session is still restoring");
}

inline User member(qint64 id, const QString& role,
                   std::optional<QString> termsRevision = QString::fromLatin1(kCurrentTermsRevision)) {
    User user;
    user.id = id;
    user.username = QStringLiteral("member") + QString::number(id);
    user.role = role;
    user.appTermsRevision = std::move(termsRevision);
    return user;
}

inline void signIn(const User& user) {
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("token-") + QString::number(user.id);
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

inline void signOut() {
    if (MacSession::shared().signedIn())
        MacSession::shared().expire();
}

} // namespace skyvane::test
