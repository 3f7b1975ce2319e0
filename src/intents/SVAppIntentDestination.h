#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace skyvane {

// A place in the application that an open request names: a page, a window or a sheet of the main
// window. Built only through the factories, so payloads a case does not carry stay at their
// defaults and plain member comparison is the equality of case and payload.
class SVAppIntentDestination {
public:
    // Declaration order; the raw name of each case is its JSON member name.
    enum class Case {
        upload,
        home,
        map,
        campaign,
        achievements,
        airport,
        profile,
        photo,
        search,
        dailyAircraft,
        myPhotos,
    };

    static SVAppIntentDestination upload() { return SVAppIntentDestination(Case::upload); }
    static SVAppIntentDestination home() { return SVAppIntentDestination(Case::home); }
    static SVAppIntentDestination map() { return SVAppIntentDestination(Case::map); }
    static SVAppIntentDestination campaign() { return SVAppIntentDestination(Case::campaign); }
    static SVAppIntentDestination achievements() { return SVAppIntentDestination(Case::achievements); }
    static SVAppIntentDestination airport(qint64 airportID);
    static SVAppIntentDestination profile(qint64 userID);
    static SVAppIntentDestination photo(qint64 photoID);
    static SVAppIntentDestination search(QString query);
    static SVAppIntentDestination dailyAircraft() { return SVAppIntentDestination(Case::dailyAircraft); }
    static SVAppIntentDestination myPhotos(bool pendingOnly);

    Case kind() const { return kind_; }
    // The id of airport, profile and photo; 0 for the other cases.
    qint64 id() const { return id_; }
    // The text of search; empty for the other cases.
    const QString& query() const { return query_; }
    // The flag of myPhotos; false for the other cases.
    bool pendingOnly() const { return pendingOnly_; }

    // myPhotos, upload and achievements can only be carried out for a signed-in member.
    bool needsMember() const;

    friend bool operator==(const SVAppIntentDestination&, const SVAppIntentDestination&) = default;

private:
    explicit SVAppIntentDestination(Case kind) : kind_(kind) {}

    Case kind_;
    qint64 id_ = 0;
    QString query_;
    bool pendingOnly_ = false;
};

QString caseName(SVAppIntentDestination::Case kind);

// Why a destination's JSON form could not be read. The kinds follow the usual decoder errors;
// the coding path names the members leading to the fault.
class SVAppIntentDecodingError : public std::runtime_error {
public:
    enum class Kind { dataCorrupted, typeMismatch, keyNotFound, valueNotFound };

    SVAppIntentDecodingError(Kind kind, QStringList codingPath, QString debugDescription);

    Kind kind() const { return kind_; }
    const QStringList& codingPath() const { return codingPath_; }
    const QString& debugDescription() const { return debugDescription_; }

private:
    Kind kind_;
    QStringList codingPath_;
    QString debugDescription_;
};

// The JSON form: one member named after the case, holding an object with the payload ("_0" for
// the unlabelled ids and the search text, "pendingOnly" for myPhotos), compact UTF-8.
QByteArray encodeDestination(const SVAppIntentDestination& destination);
// Reads the JSON form; throws SVAppIntentDecodingError.
SVAppIntentDestination decodeDestination(const QByteArray& utf8);

} // namespace skyvane
