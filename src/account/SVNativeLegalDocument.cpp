/*
 * Turns the JSON resource of legal texts into records and finds one of them by its kind. A lookup
 * maps the kind to an id and scans the list that all() parsed on its first call. load() folds a
 * failed open, read or decode into an empty list, so a caller of document() gets no document
 * rather than an error.
 */
#include "account/SVNativeLegalDocument.h"

#include "model/JsonRead.h"

#include <QFile>

namespace skyvane {

// These strings are compared with the ids in the JSON, so a change here needs the same change in
// the resource; otherwise document() finds nothing for that kind.
QString rawValue(SVNativeLegalDocumentKind kind) {
    switch (kind) {
    case SVNativeLegalDocumentKind::userAgreement:
        return QStringLiteral("user_agreement");
    case SVNativeLegalDocumentKind::privacy:
        return QStringLiteral("privacy_policy");
    case SVNativeLegalDocumentKind::upload:
        return QStringLiteral("upload_guidelines");
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new kind is not handled above.
    return {};
}

QString title(SVNativeLegalDocumentKind kind) {
    switch (kind) {
    case SVNativeLegalDocumentKind::userAgreement:
        return QStringLiteral("用户协议");
    case SVNativeLegalDocumentKind::privacy:
        return QStringLiteral("隐私政策");
    case SVNativeLegalDocumentKind::upload:
        return QStringLiteral("上传规范");
    }
    return {};
}

void from_json(const nlohmann::json& json, SVNativeLegalDocument::Block& out) {
    using Kind = SVNativeLegalDocument::Block::Kind;
    json::requireObject(json);
    const QString kind = json::required<QString>(json, "kind");
    if (kind == u"heading")
        out.kind = Kind::heading;
    else if (kind == u"subheading")
        out.kind = Kind::subheading;
    else if (kind == u"paragraph")
        out.kind = Kind::paragraph;
    else if (kind == u"bullet")
        out.kind = Kind::bullet;
    else if (kind == u"notice")
        out.kind = Kind::notice;
    else
        json::fail("unknown block kind");
    out.text = json::required<QString>(json, "text");
}

void from_json(const nlohmann::json& json, SVNativeLegalDocument& out) {
    json::requireObject(json);
    out.id = json::required<QString>(json, "id");
    out.publishedDate = json::required<QString>(json, "publishedDate");
    out.effectiveDate = json::required<QString>(json, "effectiveDate");
    out.sourceSHA256 = json::required<QString>(json, "sourceSHA256");
    out.blocks = json::required<QList<SVNativeLegalDocument::Block>>(json, "blocks");
}

std::optional<QList<SVNativeLegalDocument>> SVNativeLegalDocument::decode(const QByteArray& bytes) {
    return json::decode<QList<SVNativeLegalDocument>>(bytes);
}

QList<SVNativeLegalDocument> SVNativeLegalDocument::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll() returns only bytes and cannot report an error itself. Without this check, a file
    // read in part would go on to the decoder.
    if (file.error() != QFileDevice::NoError)
        return {};
    return decode(bytes).value_or(QList<SVNativeLegalDocument>{});
}

const QList<SVNativeLegalDocument>& SVNativeLegalDocument::all() {
    // Read once, also when that fails; a function-local static is initialised thread-safely.
    static const QList<SVNativeLegalDocument> documents =
        load(QStringLiteral(":/SVNativeLegalDocuments.json"));
    // The list is const and lives until the process exits, so callers may keep the reference.
    return documents;
}

std::optional<SVNativeLegalDocument> SVNativeLegalDocument::document(SVNativeLegalDocumentKind kind) {
    return document(kind, all());
}

std::optional<SVNativeLegalDocument>
SVNativeLegalDocument::document(SVNativeLegalDocumentKind kind,
                                const QList<SVNativeLegalDocument>& documents) {
    // For example, privacy becomes "privacy_policy", and the first record with exactly that id is
    // returned as a copy that does not depend on the list's lifetime.
    const QString id = rawValue(kind);
    for (const SVNativeLegalDocument& document : documents) {
        if (document.id == id)
            return document;
    }
    return std::nullopt;
}

} // namespace skyvane
