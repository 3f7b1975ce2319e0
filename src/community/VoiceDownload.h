#pragma once

#include "net/CancellationToken.h"

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace skyvane {

inline constexpr qint64 kMaxVoiceRecordingBytes = 10LL * 1024 * 1024;

// Downloads a voice recording into memory through the client's own HTTP session (its certificate
// trust, no cookies) without any sign-in token, taking at most 10 MiB. Throws APIError::server
// ("无法播放语音") for any failure, CancelledError when cancelled.
QCoro::Task<QByteArray> downloadVoiceRecording(QUrl url, CancellationToken cancel = {});

} // namespace skyvane
