/*
 * Lets a test play the server for gallery paging. The function from fetch() files each request as
 * a shared GalleryFakeCall and returns a coroutine that sleeps on that call's signal; answer() or
 * fail() stores the outcome, then emits the signal to wake it. Calls are addressed by arrival
 * order, starting at 0, and the helpers at the end build the replies to hand in.
 */
#pragma once

// The gallery tests' fetch: every request waits until the test answers it, in any order, and the
// pages they answer with.

#include "browse/GalleryViewModel.h"
#include "net/Clock.h"

#include <QList>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <memory>
#include <optional>

namespace skyvane::test {

// One request of the fake fetch, waiting until the test answers it.
struct GalleryFakeCall {
    QueryItems query;
    CancellationToken token;
    std::optional<GalleryResponse> reply;
    std::exception_ptr error;
    detail::ClockWaitSignal answered;

    // A key sent without a value reads as empty text, a key not sent as the absent marker, so a
    // test can tell the two apart.
    QString item(const QString& name) const {
        for (const auto& [key, value] : query) {
            if (key == name)
                return value.value_or(QString());
        }
        return QStringLiteral("<absent>");
    }
    QString shape() const { return item(QStringLiteral("limit")) + u'@' + item(QStringLiteral("offset")); }
};

// The injected fetch: every request waits until the test answers it, in any order.
struct GalleryFakeFetch {
    QList<std::shared_ptr<GalleryFakeCall>> calls;

    // Takes the pointer by value so that the suspended coroutine keeps its call, and the signal it
    // waits on, alive.
    static QCoro::Task<GalleryResponse> run(std::shared_ptr<GalleryFakeCall> call) {
        co_await qCoro(&call->answered, &detail::ClockWaitSignal::done);
        if (call->error)
            std::rethrow_exception(call->error);
        co_return *call->reply;
    }
    // The function captures this, so the fake must outlive whoever holds it.
    GalleryFetch fetch() {
        return [this](QueryItems query, CancellationToken token) {
            auto call = std::make_shared<GalleryFakeCall>();
            call->query = std::move(query);
            call->token = token;
            calls.append(call);
            return run(call);
        };
    }
    void answer(int index, GalleryResponse reply) {
        calls[index]->reply = std::move(reply);
        Q_EMIT calls[index]->answered.done();
        // Lets the event loop run so the woken code can act before the test looks.
        QTest::qWait(1);
    }
    void fail(int index, std::exception_ptr error) {
        calls[index]->error = std::move(error);
        Q_EMIT calls[index]->answered.done();
        QTest::qWait(1);
    }
    QStringList shapes() const {
        QStringList out;
        for (const auto& call : calls)
            out.append(call->shape());
        return out;
    }
};

inline PhotoItem galleryPhoto(qint64 id) {
    PhotoItem p;
    p.id = id;
    p.title = QStringLiteral("照片 %1").arg(id);
    p.thumbnailURL = QStringLiteral("uploads/photos/thumbs/%1.jpg").arg(id);
    return p;
}

inline QList<PhotoItem> galleryPhotos(const QList<qint64>& ids) {
    QList<PhotoItem> out;
    for (qint64 id : ids)
        out.append(galleryPhoto(id));
    return out;
}

inline QList<qint64> galleryRange(qint64 first, qint64 count) {
    QList<qint64> out;
    for (qint64 i = 0; i < count; ++i)
        out.append(first + i);
    return out;
}

// With underData the photos go into data and photos stays unset.
inline GalleryResponse galleryPage(const QList<qint64>& ids, std::optional<qint64> total,
                                   bool underData = false) {
    GalleryResponse r;
    r.success = true;
    if (underData)
        r.data = galleryPhotos(ids);
    else
        r.photos = galleryPhotos(ids);
    r.total = total;
    return r;
}

} // namespace skyvane::test
