#pragma once

// The templates of APIClient's request operations. Include from .cpp files that call them.

#include "model/JsonRead.h"
#include "net/APIClient.h"

namespace skyvane {

template <class T>
QCoro::Task<T> APIClient::request(QString path, QString method, QueryItems query,
                                  std::optional<QByteArray> body, std::optional<QString> contentType,
                                  ProgressFunction progress, CancellationToken cancel) {
    // g++ 12 destroys temporaries inside a co_await expression twice: every argument is a named
    // local and the task is awaited by name.
    RequestSpec spec{
        path, method, std::move(query), std::move(body), std::move(contentType), std::move(progress), cancel};
    auto sending = send(std::move(spec));
    const QByteArray bytes = co_await std::move(sending);
    std::optional<T> value = json::decode<T>(bytes);
    if (!value)
        throw undecodableReplyError(bytes);
    if (method != QLatin1String("GET"))
        notifyGalleryContentChanged(path, bytes);
    co_return std::move(*value);
}

template <class T>
QCoro::Task<T> APIClient::postJSON(QString path, nlohmann::ordered_json body, CancellationToken cancel) {
    // Encoding errors (text that is not UTF-8) leave here before anything is sent.
    const std::string encoded = body.dump();
    QByteArray bytes(encoded.data(), qsizetype(encoded.size()));
    QString method = QStringLiteral("POST");
    QString contentType = QStringLiteral("application/json");
    auto requesting = request<T>(std::move(path), std::move(method), QueryItems{}, std::move(bytes),
                                 std::move(contentType), ProgressFunction{}, std::move(cancel));
    co_return co_await std::move(requesting);
}

template <class T>
QCoro::Task<T> APIClient::postForm(QString path, QueryItems query, FormFields fields,
                                   CancellationToken cancel) {
    QByteArray bytes = encodeForm(fields);
    QString method = QStringLiteral("POST");
    QString contentType = QStringLiteral("application/x-www-form-urlencoded");
    auto requesting = request<T>(std::move(path), std::move(method), std::move(query), std::move(bytes),
                                 std::move(contentType), ProgressFunction{}, std::move(cancel));
    co_return co_await std::move(requesting);
}

// The endpoint calls' common shapes: one request through the client, the reply handed back whole,
// and a cancellation that came while the reply was read still honoured. g++ 12 destroys
// temporaries inside a co_await expression twice: every helper takes its arguments by value and
// awaits its task by name.

template <class T>
QCoro::Task<T> requestRecord(APIClient* client, QString path, QString method, QueryItems query,
                             std::optional<QByteArray> body, std::optional<QString> contentType,
                             CancellationToken cancel) {
    ProgressFunction progress;
    auto requesting =
        client->request<T>(std::move(path), std::move(method), std::move(query), std::move(body),
                           std::move(contentType), std::move(progress), cancel);
    T reply = co_await std::move(requesting);
    cancel.throwIfCancelled();
    co_return reply;
}

template <class T>
QCoro::Task<T> getRecord(APIClient* client, QString path, QueryItems query, CancellationToken cancel) {
    auto requesting = requestRecord<T>(client, std::move(path), QStringLiteral("GET"), std::move(query),
                                       std::nullopt, std::nullopt, std::move(cancel));
    co_return co_await std::move(requesting);
}

template <class T>
QCoro::Task<T> postFormRecord(APIClient* client, QString path, QueryItems query, FormFields fields,
                              CancellationToken cancel) {
    auto posting = client->postForm<T>(std::move(path), std::move(query), std::move(fields), cancel);
    T reply = co_await std::move(posting);
    cancel.throwIfCancelled();
    co_return reply;
}

template <class T>
QCoro::Task<T> postJSONRecord(APIClient* client, QString path, nlohmann::ordered_json body,
                              CancellationToken cancel) {
    auto posting = client->postJSON<T>(std::move(path), std::move(body), cancel);
    T reply = co_await std::move(posting);
    cancel.throwIfCancelled();
    co_return reply;
}

} // namespace skyvane
