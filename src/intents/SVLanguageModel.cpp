/*
 * Keeps the process's language model in one slot that starts with the unavailable model and
 * returns to it on a null setShared, so shared() never gives null.
 */
#include "intents/SVLanguageModel.h"

#include <stdexcept>

namespace skyvane {

namespace {

std::shared_ptr<SVLanguageModel>& sharedLanguageModelSlot() {
    static std::shared_ptr<SVLanguageModel> model = std::make_shared<SVUnavailableLanguageModel>();
    return model;
}

} // namespace

std::shared_ptr<SVLanguageModel> SVLanguageModel::shared() {
    return sharedLanguageModelSlot();
}

void SVLanguageModel::setShared(std::shared_ptr<SVLanguageModel> model) {
    sharedLanguageModelSlot() = model ? std::move(model) : std::make_shared<SVUnavailableLanguageModel>();
}

QCoro::Task<QByteArray> SVUnavailableLanguageModel::respond(SVLanguageModelRequest, CancellationToken) {
    // The co_return below makes this a coroutine, so the error reaches whoever awaits the task.
    throw std::runtime_error("no language model on this system");
    co_return QByteArray();
}

} // namespace skyvane
