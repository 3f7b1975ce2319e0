/*
 * Runs the airport and photo intents and registers them with their parameters. Each run takes its
 * arguments, asks for a value when one is missing or ambiguous, fetches the data and ends in one
 * SVIntentOutcome, with failures turned into sentences instead of exceptions. Two static tables
 * carry state between calls: choices offered by one run for the next run of the same intent, and
 * photo entities kept for the cards shown after the answer. Entries of both expire after 120
 * seconds on the monotonic clock.
 */
#include "intents/SiriIntents.h"

#include "intents/IntentHTTP.h"
#include "intents/LocationModule.h"
#include "intents/SVAppIntentRouter.h"
#include "intents/SVIntentAnswerView.h"
#include "intents/SVIntentText.h"
#include "intents/SVSiriAirport.h"
#include "intents/SVSiriPhotoCard.h"
#include "intents/SVSiriPhotoQuery.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "ui/FeatureModule.h"

#include <QApplication>
#include <QHash>
#include <QUuid>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <memory>

namespace skyvane {

namespace {

constexpr int kLocationFixTimeoutMs = 5'000;
constexpr qint64 kPendingChoiceLifetimeMs = 120'000;
constexpr qint64 kPhotoCardLifetimeMs = 120'000;
// The number of kept answers, not of photos: one entry holds all the entities of its answer.
constexpr int kPhotoCardCapacity = 8;
constexpr const char* kPhotoCardPrefix = "photo-cards:";

// A choice one run offered, which the next run of the same intent answers: so the chosen text goes
// back to the intent across the command's two runs. The airports (or photo ids) are those offered.
struct SiriPendingChoice {
    // The lists run in parallel: the index of a label is also the index of its airport or photo
    // id. An offer fills only one of airports and photoIDs, depending on the intent.
    QStringList labels;
    QList<SVSiriAirport> airports;
    QList<qint64> photoIDs;
    qint64 expiresAtMs = 0;
};

// Keyed by the intent's type name, so an intent has at most one open choice and a new offer
// replaces the older one.
QHash<QString, SiriPendingChoice>& siriPendingChoices() {
    static QHash<QString, SiriPendingChoice> choices;
    return choices;
}

void offerSiriChoice(const QString& intent, SiriPendingChoice choice) {
    // Sets the expiry here, whatever the caller left in the field.
    choice.expiresAtMs = Clock::shared().monotonicMs() + kPendingChoiceLifetimeMs;
    siriPendingChoices().insert(intent, std::move(choice));
}

// The offered choice and the index the given text picks: the label itself, or its number in the
// list. The choice is used up either way; none when there is none or it has expired.
std::optional<std::pair<SiriPendingChoice, std::optional<qsizetype>>> takeSiriChoice(const QString& intent,
                                                                                     const QString& given) {
    const auto found = siriPendingChoices().constFind(intent);
    if (found == siriPendingChoices().constEnd())
        return std::nullopt;
    // Copied before the removal, which invalidates the iterator.
    SiriPendingChoice choice = *found;
    siriPendingChoices().remove(intent);
    // The entry is already gone at this point, so an expired choice is dropped as well and the
    // text is then treated as a new request.
    if (choice.expiresAtMs <= Clock::shared().monotonicMs())
        return std::nullopt;
    bool isNumber = false;
    const int number = given.trimmed().toInt(&isNumber);
    std::optional<qsizetype> index;
    // A number in range wins over a label: with three labels, "2" gives index 1. "7" is out of
    // range and is still compared with the labels. That comparison is exact and untrimmed and
    // finds the first of equal labels, so a later duplicate can be picked by its number only.
    if (isNumber && number >= 1 && number <= choice.labels.size())
        index = number - 1;
    else if (const qsizetype at = choice.labels.indexOf(given); at >= 0)
        index = at;
    return std::pair{std::move(choice), index};
}

// Server text on one line of the command's output: a line break in it must not pass for a line of
// the client's own.
QString siriLineText(QString text) {
    // Replaces each control character below 0x20, tabs included, one for one, so the length stays
    // the same. The text is taken by value and the caller's string is not changed.
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = QChar(0xFFFD);
    return text;
}

QString siriChoiceDialog(const QString& dialogKey, const QStringList& labels) {
    QString dialog = intentText(dialogKey);
    // Numbers start at 1, matching what takeSiriChoice() accepts: two labels A and B give the
    // dialog sentence, then "1. A" and "2. B" on lines of their own.
    for (qsizetype i = 0; i < labels.size(); ++i)
        dialog += u'\n' + QString::number(i + 1) + QStringLiteral(". ") + siriLineText(labels.at(i));
    return dialog;
}

SVIntentAnswer siriAirportAnswer(SVIntentAnswerKind kind, QString text,
                                 std::optional<SVAppIntentDestination> destination = std::nullopt) {
    return SVIntentAnswer{kind, std::move(text), std::nullopt, std::move(destination)};
}

QString airportUnavailableText() {
    return intentText(QStringLiteral("机场信息暂时无法获取，请稍后重试。"));
}

// The airport list of one request; none when it fails or cannot be read.
QCoro::Task<std::optional<QList<SVSiriAirport>>> fetchSiriAirports(QString path) {
    try {
        auto fetching = fetchIntentData(std::move(path), std::nullopt);
        const QByteArray bytes = co_await std::move(fetching);
        co_return airportList(readSuccessObject(bytes));
    } catch (...) {
        // Transport, reading and parsing failures all end here, so callers have a single case to
        // answer with airportUnavailableText().
        co_return std::nullopt;
    }
}

QCoro::Task<SVIntentOutcome> answerAboutAirport(SVSiriAirport airport) {
    std::optional<nlohmann::json> page;
    try {
        auto fetching = fetchIntentData(QStringLiteral("api/airport_page.php?id=") +
                                            QString::number(airport.id) + QStringLiteral("&limit=1"),
                                        std::nullopt);
        const QByteArray bytes = co_await std::move(fetching);
        page = readSuccessObject(bytes);
    } catch (...) {
        // A failed page does not fail the answer: the text is then made from the airport record
        // alone, and the destination needs only its id.
        page.reset();
    }
    co_return airportAnswerResult(siriAirportAnswer(SVIntentAnswerKind::airport,
                                                    airportAnswerText(airport, page),
                                                    SVAppIntentDestination::airport(airport.id)));
}

SVIntentOutcome airportQueryRefusal(const char* dialog) {
    return SVIntentOutcome::needsValue(QStringLiteral("query"), intentText(QString::fromUtf8(dialog)));
}

QCoro::Task<SVIntentOutcome> performReadAirport(SVIntentArguments arguments) {
    const QString intent = QStringLiteral("SVReadAirportIntent");
    const QString query = arguments.value(QStringLiteral("query"));
    // Asked before the query is checked for emptiness, because an empty query means two things:
    // with a choice open it is a cancellation, without one the airport is still to be named.
    if (auto answered = takeSiriChoice(intent, query)) {
        // Nothing chosen: the person left the choice.
        if (query.trimmed().isEmpty())
            co_return SVIntentOutcome::failed(CancelledError().description());
        // A text that fits no label is not searched for. The choice is already used up, so the
        // next run starts with a new search.
        if (!answered->second)
            co_return airportQueryRefusal("请提供机场名称或代码");
        auto answering = answerAboutAirport(answered->first.airports.at(*answered->second));
        co_return co_await std::move(answering);
    }
    const QString searched = airportSearchText(query);
    if (searched.isEmpty())
        co_return airportQueryRefusal("请提供机场名称或代码");
    auto fetching = fetchSiriAirports(QStringLiteral("api/airport_database.php?action=search&q=") +
                                      APIClient::encodeQueryComponent(searched));
    const std::optional<QList<SVSiriAirport>> airports = co_await std::move(fetching);
    if (!airports)
        co_return airportAnswerResult(
            siriAirportAnswer(SVIntentAnswerKind::airport, airportUnavailableText()));
    const SVAirportMatch match = matchAirports(*airports);
    switch (match.kind) {
    case SVAirportMatch::Kind::none:
        co_return airportAnswerResult(
            siriAirportAnswer(SVIntentAnswerKind::airport,
                              intentText(QStringLiteral("没有找到匹配的机场，请尝试机场名称或代码。"))));
    case SVAirportMatch::Kind::tooMany:
        co_return airportQueryRefusal("匹配的机场较多，请补充机场全名或代码");
    case SVAirportMatch::Kind::choose:
        // The last field is a placeholder that offerSiriChoice() overwrites. The offer must be
        // stored before the question is returned, since the next run looks it up.
        offerSiriChoice(intent, SiriPendingChoice{match.labels, match.airports, {}, 0});
        co_return SVIntentOutcome::needsValue(
            QStringLiteral("query"), siriChoiceDialog(QStringLiteral("找到多个机场，请选择"), match.labels));
    case SVAirportMatch::Kind::one:
        break;
    }
    // Reached for Kind::one only, as the other kinds have returned; first() needs the list to hold
    // that one airport.
    auto answering = answerAboutAirport(match.airports.first());
    co_return co_await std::move(answering);
}

QCoro::Task<SVIntentOutcome> performReadNearbyAirports(SVIntentArguments arguments) {
    auto locating = intentLocation(arguments.value(QStringLiteral("location")));
    const std::optional<GeoCoordinate> location = co_await std::move(locating);
    // Covers a coordinate that could not be read as well as a current location that was not found
    // in time; both ask for the location again.
    if (!location)
        co_return SVIntentOutcome::needsValue(QStringLiteral("location"),
                                              intentText(QStringLiteral("请提供有效的位置")));
    auto fetching = fetchSiriAirports(QStringLiteral("api/airport_database.php?action=map"));
    const std::optional<QList<SVSiriAirport>> airports = co_await std::move(fetching);
    if (!airports)
        co_return airportAnswerResult(
            siriAirportAnswer(SVIntentAnswerKind::nearbyAirports, airportUnavailableText()));
    const auto nearest = nearestAirports(*airports, *location);
    co_return airportAnswerResult(siriAirportAnswer(
        SVIntentAnswerKind::nearbyAirports, nearbyAirportsAnswerText(nearest),
        nearest.isEmpty() ? std::nullopt
                          : std::optional<SVAppIntentDestination>(
                                SVAppIntentDestination::airport(nearest.first().first.id))));
}

// ---- photos ----------------------------------------------------------------------------------

struct SiriPhotoCards {
    QList<SVSiriPhotoEntity> entities;
    qint64 expiresAtMs = 0;
};

QHash<QString, SiriPhotoCards>& siriPhotoCards() {
    static QHash<QString, SiriPhotoCards> cards;
    return cards;
}

QString keepPhotoCards(QList<SVSiriPhotoEntity> entities) {
    auto& cards = siriPhotoCards();
    const qint64 now = Clock::shared().monotonicMs();
    // Expired entries go first, so that they do not count towards the capacity. If eight live ones
    // remain, all of them are dropped: the ninth answer is then stored alone, and the earlier ids
    // no longer find any cards.
    cards.removeIf([now](const auto& entry) { return entry.value().expiresAtMs <= now; });
    if (cards.size() >= kPhotoCardCapacity)
        cards.clear();
    const QString id =
        QString::fromLatin1(kPhotoCardPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    cards.insert(id, SiriPhotoCards{std::move(entities), now + kPhotoCardLifetimeMs});
    return id;
}

SVIntentOutcome photoEntitiesOutcome(QList<SVSiriPhotoEntity> entities) {
    if (entities.isEmpty())
        return SVIntentOutcome::empty();
    QStringList blocks;
    for (const SVSiriPhotoEntity& entity : entities)
        blocks.append(photoEntityLines(entity));
    // The text is built before the entities are moved into the card store on the next line;
    // swapping the two would leave nothing to describe.
    SVIntentOutcome outcome = SVIntentOutcome::said(blocks.join(QStringLiteral("\n\n")));
    outcome.snippetAnswerID = keepPhotoCards(std::move(entities));
    return outcome;
}

// A withdrawn photo and a cancellation say so; any other failure of the data path answers in the
// intents' language like the read intents, never with the transport's or the parser's own text.
SVIntentOutcome photoFailure(const std::exception_ptr& error) {
    // Rethrown to sort the stored exception by its type. The empty last handler lets the remaining
    // types fall through to the general sentence below.
    try {
        std::rethrow_exception(error);
    } catch (const SVSiriPhotoError& unavailable) {
        return SVIntentOutcome::failed(unavailable.description());
    } catch (const CancelledError& cancelled) {
        return SVIntentOutcome::failed(cancelled.description());
    } catch (...) {
    }
    return SVIntentOutcome::failed(intentFailureSentence(error));
}

// The photo a parameter names: an id, or a text found through the query (one match is taken,
// several are offered as a choice by display title); left out, the photo on screen.
struct SiriPhotoPick {
    // Exactly one of the two is set, so once outcome is known to be empty, id can be dereferenced.
    std::optional<qint64> id;
    std::optional<SVIntentOutcome> outcome; // asked or refused instead
};

QCoro::Task<SiriPhotoPick> pickSiriPhoto(QString intent, QString parameter, std::optional<QString> given) {
    // Only a parameter that was left out means the photo on screen. An empty text counts as given:
    // without an open choice it is no number, finds nothing and ends as unavailable.
    if (!given) {
        if (const std::optional<SVSiriPhotoEntity> onScreen = photoEntityOnScreen())
            co_return SiriPhotoPick{onScreen->id, std::nullopt};
        co_return SiriPhotoPick{std::nullopt,
                                SVIntentOutcome::needsValue(parameter, intentText(QStringLiteral("照片")))};
    }
    if (auto answered = takeSiriChoice(intent, *given)) {
        if (given->trimmed().isEmpty())
            co_return SiriPhotoPick{std::nullopt, SVIntentOutcome::failed(CancelledError().description())};
        // A text that picks none of the offered photos falls through and is read as a new id or
        // search text, unlike in performReadAirport(), which asks again.
        if (answered->second)
            co_return SiriPhotoPick{answered->first.photoIDs.at(*answered->second), std::nullopt};
    }
    // With no choice open, "2" means photo 2; with a list of three offered, it has already picked
    // the second entry above. Zero and negative numbers pass as ids here and are refused by
    // loadPhotoEntity().
    bool isID = false;
    const qint64 id = given->trimmed().toLongLong(&isID);
    if (isID)
        co_return SiriPhotoPick{id, std::nullopt};
    auto searching = SVSiriPhotoQuery::entitiesMatching(*given);
    // Errors of the search are not caught here; loadNamedSiriPhoto() turns them into an outcome.
    const QList<SVSiriPhotoEntity> found = co_await std::move(searching);
    if (found.isEmpty())
        co_return SiriPhotoPick{std::nullopt,
                                SVIntentOutcome::failed(SVSiriPhotoError::unavailable().description())};
    if (found.size() == 1)
        co_return SiriPhotoPick{found.first().id, std::nullopt};
    SiriPendingChoice choice;
    // Title and id are appended together to keep both lists aligned for the pick in the next run.
    for (const SVSiriPhotoEntity& entity : found) {
        choice.labels.append(entity.displayTitle());
        choice.photoIDs.append(entity.id);
    }
    // Copied because the choice is moved into the table before the dialog is built from its
    // labels.
    const QStringList labels = choice.labels;
    offerSiriChoice(intent, std::move(choice));
    co_return SiriPhotoPick{std::nullopt, SVIntentOutcome::needsValue(
                                              parameter, siriChoiceDialog(QStringLiteral("照片"), labels))};
}

// Keeps a missing argument apart from an empty one, which value() would both return as an empty
// string; pickSiriPhoto() depends on the difference.
std::optional<QString> siriArgument(const SVIntentArguments& arguments, const QString& name) {
    const auto found = arguments.constFind(name);
    return found == arguments.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<SVIntentOutcome> performFindPhotos(SVIntentArguments arguments) {
    const QString query = arguments.value(QStringLiteral("query"));
    // Blank text is caught here because the search would answer it with an empty list, which looks
    // the same as a search without matches.
    if (query.trimmed().isEmpty())
        co_return SVIntentOutcome::needsValue(QStringLiteral("query"),
                                              intentText(QStringLiteral("请提供搜索内容")));
    try {
        auto searching = searchPhotoEntities(query);
        QList<SVSiriPhotoEntity> found = co_await std::move(searching);
        co_return photoEntitiesOutcome(std::move(found));
    } catch (...) {
        co_return photoFailure(std::current_exception());
    }
}

// The photo a parameter names, freshly loaded, or what the run answers instead.
struct SiriPhotoLoad {
    // As with SiriPhotoPick, one of the two is set, and callers check outcome before they use
    // entity.
    std::optional<SVSiriPhotoEntity> entity;
    std::optional<SVIntentOutcome> outcome;
};

QCoro::Task<SiriPhotoLoad> loadNamedSiriPhoto(QString intent, QString parameter,
                                              SVIntentArguments arguments) {
    try {
        auto picking = pickSiriPhoto(std::move(intent), parameter, siriArgument(arguments, parameter));
        const SiriPhotoPick pick = co_await std::move(picking);
        if (pick.outcome)
            co_return SiriPhotoLoad{std::nullopt, pick.outcome};
        // Loaded by id even when the pick came from the screen or a search that already had the
        // entity, so a photo withdrawn in the meantime is refused.
        auto loading = loadPhotoEntity(*pick.id);
        SVSiriPhotoEntity entity = co_await std::move(loading);
        co_return SiriPhotoLoad{std::move(entity), std::nullopt};
    } catch (...) {
        co_return SiriPhotoLoad{std::nullopt, photoFailure(std::current_exception())};
    }
}

QCoro::Task<SVIntentOutcome> performReadPhoto(SVIntentArguments arguments) {
    auto loading = loadNamedSiriPhoto(QStringLiteral("SVSiriReadPhotoIntent"), QStringLiteral("photo"),
                                      std::move(arguments));
    SiriPhotoLoad loaded = co_await std::move(loading);
    if (loaded.outcome)
        co_return *loaded.outcome;
    // A list of one, so a single photo gets the same text and card handling as the photos of a
    // search.
    co_return photoEntitiesOutcome({std::move(*loaded.entity)});
}

QCoro::Task<SVIntentOutcome> performOpenPhoto(SVIntentArguments arguments) {
    auto loading = loadNamedSiriPhoto(QStringLiteral("SVSiriOpenPhotoIntent"), QStringLiteral("target"),
                                      std::move(arguments));
    const SiriPhotoLoad loaded = co_await std::move(loading);
    if (loaded.outcome)
        co_return *loaded.outcome;
    // The router gets the id only after the load has succeeded, so a failed lookup opens nothing;
    // the run itself then has nothing to say.
    SVAppIntentRouter::shared().open(SVAppIntentDestination::photo(loaded.entity->id));
    co_return SVIntentOutcome::empty();
}

SVIntentParameter siriParameter(const char* name, const char* title, const char* description,
                                const char* requestDialog = "") {
    SVIntentParameter parameter;
    parameter.name = QString::fromLatin1(name);
    // Titles, descriptions and dialogs hold Chinese literals and need UTF-8, while the names are
    // plain ASCII identifiers.
    parameter.title = QString::fromUtf8(title);
    parameter.description = QString::fromUtf8(description);
    parameter.requestDialog = QString::fromUtf8(requestDialog);
    return parameter;
}

SVIntentDefinition siriIntent(const char* typeName, const char* title, SVIntentParameter parameter,
                              SVIntentPerform perform, bool opensApplication = false) {
    SVIntentDefinition definition;
    definition.typeName = QString::fromLatin1(typeName);
    definition.title = QString::fromUtf8(title);
    definition.parameters = {std::move(parameter)};
    definition.opensApplication = opensApplication;
    definition.toolIntent = true;
    definition.perform = perform;
    return definition;
}

} // namespace

SVIntentOutcome airportAnswerResult(SVIntentAnswer answer) {
    return readIntentResult(std::move(answer));
}

QCoro::Task<std::optional<GeoCoordinate>> intentLocation(QString given) {
    // The word is matched exactly after trimming, case included; any other text is parsed as a
    // coordinate.
    if (given.trimmed() != u"current")
        co_return parseIntentCoordinate(given);
    // Without the location module there is no current location, as without a location service.
    LocationModule* module = FeatureModule::load<LocationModule>(kLocationModuleName);
    if (!module)
        co_return std::nullopt;
    // Holds the result outside the callback; it stays empty when no fix arrives. The callback
    // refers to settled by reference, so settled is declared before the request and is destroyed
    // after it.
    auto fix = std::make_shared<std::optional<GeoCoordinate>>();
    CancellationSource settled;
    std::unique_ptr<LocationRequest> request =
        module->requestFix(kLocationFixTimeoutMs, [fix, &settled](std::optional<GeoCoordinate> found) {
            *fix = found;
            settled.cancel();
        });
    if (!request)
        co_return std::nullopt;
    try {
        // The wait serves as the timeout: if it runs out, the coroutine goes on with an empty fix,
        // and the callback ends it early by cancelling the token. The request gets the same 5
        // seconds.
        auto waiting = Clock::shared().wait(kLocationFixTimeoutMs, settled.token());
        co_await std::move(waiting);
    } catch (const CancelledError&) {
        // A fix or an error came first.
    }
    // Both ways out of the wait come through here, so the request is released before the result is
    // read and while settled still exists.
    request.reset();
    co_return *fix;
}

QString photoEntityLines(const SVSiriPhotoEntity& entity) {
    // Three lines: title, registration with type, link. The two server texts are cleaned of line
    // breaks so that the count holds.
    return siriLineText(entity.displayTitle()) + u'\n' + siriLineText(entity.displaySubtitle()) + u'\n' +
           entity.link.toString();
}

bool isPhotoCardSnippetID(const QString& id) {
    return id.startsWith(QLatin1String(kPhotoCardPrefix));
}

QWidget* presentPhotoCardSnippet(const QString& id) {
    const auto found = siriPhotoCards().constFind(id);
    // An expired entry is refused here although it may still be in the table, because entries are
    // removed only when new cards are kept.
    if (found == siriPhotoCards().constEnd() || found->expiresAtMs <= Clock::shared().monotonicMs())
        return nullptr;
    QWidget* last = nullptr;
    for (const SVSiriPhotoEntity& entity : found->entities) {
        auto* card = new SVSiriPhotoCard(entity);
        // The cards have no parent, so each deletes itself when closed. A caller must not rely on
        // the returned pointer after that.
        card->setAttribute(Qt::WA_DeleteOnClose);
        card->setWindowTitle(intentText(QStringLiteral("查询照片中的飞机信息")));
        card->resize(380, card->sizeHint().height());
        card->show();
        card->raise();
        card->activateWindow();
        last = card;
    }
    // The card shown last, which was also activated last. The entry stays in the table, so the
    // same id can be presented again until it expires.
    return last;
}

// The parameter names given here must match the keys the perform functions read and name in
// needsValue(); a different spelling would make the value look missing.
void registerAirportIntents(SVIntentRegistry& registry) {
    registry.add(siriIntent("SVReadAirportIntent", "查询机场",
                            siriParameter("query", "机场名称或代码", "机场全名、IATA三字码或ICAO四字码。",
                                          "请说出机场名称、三字码或四字码"),
                            performReadAirport));
    registry.add(
        siriIntent("SVReadNearbyAirportsIntent", "查找附近机场",
                   siriParameter("location", "附近位置", "用于查找附近机场的位置，可以是当前位置或指定地点。",
                                 "查询哪个位置附近的机场？可以说当前位置。"),
                   performReadNearbyAirports));
}

void registerSiriPhotoIntents(SVIntentRegistry& registry) {
    registry.add(
        siriIntent("SVSiriFindPhotosIntent", "查询图库作品",
                   siriParameter("query", "查询关键词", "要查找的飞机注册号、机型、机场或摄影师关键词。"),
                   performFindPhotos));
    SVIntentParameter photo = siriParameter("photo", "照片", "用户正在查看或明确选中的公开航空摄影作品。");
    // Optional because pickSiriPhoto() falls back to the photo on screen when the argument is left
    // out.
    photo.optional = true;
    registry.add(
        siriIntent("SVSiriReadPhotoIntent", "查询照片中的飞机信息", std::move(photo), performReadPhoto));
    SVIntentParameter target = siriParameter("target", "照片", "要在 Skyvane 中打开的公开作品。");
    target.optional = true;
    // The final true marks this intent as one that opens the application; the other intents
    // registered here leave it at false and only answer.
    registry.add(
        siriIntent("SVSiriOpenPhotoIntent", "打开图库作品", std::move(target), performOpenPhoto, true));
}

} // namespace skyvane
