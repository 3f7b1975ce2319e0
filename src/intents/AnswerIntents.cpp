/*
 * Registers two intents, one that gives an answer's text by its ID and one that brings the
 * application forward at a page, and turns a page string into a destination.
 * registerAnswerIntents() fills in each definition with its coroutine as `perform`. The coroutines
 * fetch their input by parameter name, so "answerID" and "page" must be spelt alike there and in
 * the definitions.
 */
#include "intents/SVAppIntentRouter.h"
#include "intents/SVIntentAnswerView.h"
#include "intents/SVIntentCatalog.h"

#include <QApplication>

namespace skyvane {

namespace {

QCoro::Task<SVIntentOutcome> performAnswerSnippet(SVIntentArguments arguments) {
    const QString id = arguments.value(QStringLiteral("answerID"));
    SVIntentOutcome outcome = SVIntentOutcome::said(answerSnippetText(id));
    // A process with windows shows the snippet itself.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        presentAnswerSnippet(id);
    co_return outcome;
}

QCoro::Task<SVIntentOutcome> performOpenAnswerPage(SVIntentArguments arguments) {
    // A page it cannot use only brings the application forward.
    if (const auto destination = answerPageDestination(arguments.value(QStringLiteral("page"))))
        SVAppIntentRouter::shared().open(*destination);
    co_return SVIntentOutcome::empty();
}

} // namespace

// Tries `page` as an answer kind first, which gives that kind's default destination, and only then
// as an encoded destination.
std::optional<SVAppIntentDestination> answerPageDestination(const QString& page) {
    if (const auto kind = answerKindFromRaw(page))
        return defaultDestination(*kind);
    const QByteArray bytes = page.toUtf8();
    // Counted in UTF-8 bytes, not characters: ten Chinese characters of three bytes each count as
    // 30.
    if (bytes.size() > kAnswerPageMaxBytes)
        return std::nullopt;
    try {
        return decodeDestination(bytes);
    } catch (const SVAppIntentDecodingError&) {
        return std::nullopt;
    }
}

void registerAnswerIntents(SVIntentRegistry& registry) {
    SVIntentDefinition snippet;
    snippet.typeName = QStringLiteral("SVAnswerSnippetIntent");
    snippet.title = QStringLiteral("Skyvane 查询结果");
    // intentListing() skips it, yet it still runs when named.
    snippet.discoverable = false;
    snippet.authentication = SVIntentAuthentication::requiresLocalDeviceAuthentication;
    snippet.parameters = {
        SVIntentParameter{QStringLiteral("answerID"), QStringLiteral("结果"), {}, {}, nullptr, {}}};
    snippet.perform = performAnswerSnippet;
    registry.add(snippet);

    SVIntentDefinition page;
    page.typeName = QStringLiteral("SVOpenAnswerPageIntent");
    page.title = QStringLiteral("在 Skyvane 中查看");
    page.opensApplication = true;
    page.discoverable = false;
    page.parameters = {
        SVIntentParameter{QStringLiteral("page"), QStringLiteral("页面"), {}, {}, nullptr, {}}};
    page.perform = performOpenAnswerPage;
    registry.add(page);
}

} // namespace skyvane
