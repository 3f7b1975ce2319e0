#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>

namespace skyvane {

// The three legal documents, in the order they are listed.
enum class SVNativeLegalDocumentKind { userAgreement, privacy, upload };

inline constexpr std::array<SVNativeLegalDocumentKind, 3> kLegalDocumentKinds{
    SVNativeLegalDocumentKind::userAgreement, SVNativeLegalDocumentKind::privacy,
    SVNativeLegalDocumentKind::upload};

// The document id in the file: "user_agreement", "privacy_policy", "upload_guidelines".
QString rawValue(SVNativeLegalDocumentKind kind);
// The Chinese title; callers pass it through localizedText.
QString title(SVNativeLegalDocumentKind kind);

// One legal document as shipped in the resource "SVNativeLegalDocuments.json".
struct SVNativeLegalDocument {
    struct Block {
        enum class Kind { heading, subheading, paragraph, bullet, notice };
        Kind kind = Kind::paragraph;
        QString text; // plain text
    };

    QString id;
    QString publishedDate;
    QString effectiveDate;
    QString sourceSHA256;
    QList<Block> blocks;

    // The documents of the resource, read once per process; empty when the resource is missing,
    // unreadable or not exactly of the expected shape.
    static const QList<SVNativeLegalDocument>& all();
    // The first document, in file order, whose id is the kind's.
    static std::optional<SVNativeLegalDocument> document(SVNativeLegalDocumentKind kind);
    static std::optional<SVNativeLegalDocument> document(SVNativeLegalDocumentKind kind,
                                                         const QList<SVNativeLegalDocument>& documents);

    // Strict reading: a missing key, a value of another JSON type or an unknown block kind anywhere
    // makes the whole file unusable (none).
    static std::optional<QList<SVNativeLegalDocument>> decode(const QByteArray& bytes);
    // The documents of a file; empty for every failure.
    static QList<SVNativeLegalDocument> load(const QString& path);
};

void from_json(const nlohmann::json& json, SVNativeLegalDocument::Block& out);
void from_json(const nlohmann::json& json, SVNativeLegalDocument& out);

} // namespace skyvane
