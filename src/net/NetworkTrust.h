#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace skyvane {

// Which servers the client trusts: the system's certificate authorities, plus any authority handed
// in explicitly (the local test server's, or the development setting SKYVANE_EXTRA_CA_FILE).
// Certificate checks are never switched off.
class NetworkTrust {
public:
    static void addCaCertificates(const QList<QSslCertificate>& certificates);
    // Reads PEM certificates from the file named by SKYVANE_EXTRA_CA_FILE, when it is set.
    // Returns false when the setting names a file that holds no certificate.
    static bool loadExtraCaFromEnvironment();
    static QSslConfiguration configuration();
};

} // namespace skyvane
