#pragma once

// APIClient::postMultipartForm. It lives beside the body builder, which the net layer does not
// link; include from .cpp files that call it.

#include "model/MultipartFormBody.h"
#include "net/APIRequest.h"

namespace skyvane {

template <class T>
QCoro::Task<T> APIClient::postMultipartForm(QString path, FormFields fields, std::optional<QString> fileField,
                                            std::optional<QByteArray> fileData, QString fileName,
                                            QString mimeType, CancellationToken cancel) {
    if (!fileField || !fileData) {
        auto posting = postForm<T>(std::move(path), QueryItems{}, std::move(fields), std::move(cancel));
        co_return co_await std::move(posting);
    }
    MultipartFormBody body = MultipartFormBody::build(fields, *fileField, fileName, mimeType, *fileData);
    QString method = QStringLiteral("POST");
    auto uploading = request<T>(std::move(path), std::move(method), QueryItems{}, std::move(body.data),
                                std::move(body.contentType), ProgressFunction{}, std::move(cancel));
    co_return co_await std::move(uploading);
}

} // namespace skyvane
