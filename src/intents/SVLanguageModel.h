#pragma once

// The on-device language model behind the search sheet's query builder. The desktop has no system
// model: the default reports itself unavailable, so nothing ever calls it; a model installed with
// setShared() (a test's fake, or a real one later) stands behind the same calls.

#include "net/CancellationToken.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace skyvane {

struct SVGenerationOptions {
    // None: the model's default sampling.
    std::optional<QString> samplingMode;
    double temperature = 1.0;
    int maximumResponseTokens = 0;

    friend bool operator==(const SVGenerationOptions&, const SVGenerationOptions&) = default;
};

// One call: a fresh session with these instructions and no tools, answering the prompt with JSON
// that follows the schema.
struct SVLanguageModelRequest {
    QString instructions;
    QString prompt;
    QByteArray schema; // JSON Schema of the record to generate
    bool includeSchemaInPrompt = true;
    SVGenerationOptions options;
};

class SVLanguageModel {
public:
    virtual ~SVLanguageModel() = default;

    virtual bool isAvailable() const = 0;
    virtual bool supportsLocale(const QLocale& locale) const = 0;
    // The generated JSON text. Throws the model's error, or CancelledError once `cancel` is
    // cancelled (the model then stops generating).
    virtual QCoro::Task<QByteArray> respond(SVLanguageModelRequest request, CancellationToken cancel) = 0;

    // The process's model; the unavailable one unless another was installed. Main thread only.
    // Callers hold on to it for the length of a call.
    static std::shared_ptr<SVLanguageModel> shared();
    // nullptr restores the unavailable model.
    static void setShared(std::shared_ptr<SVLanguageModel> model);
};

// What the desktop has: no model, in no locale.
class SVUnavailableLanguageModel : public SVLanguageModel {
public:
    bool isAvailable() const override { return false; }
    bool supportsLocale(const QLocale&) const override { return false; }
    QCoro::Task<QByteArray> respond(SVLanguageModelRequest request, CancellationToken cancel) override;
};

} // namespace skyvane
