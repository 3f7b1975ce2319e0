#pragma once

#include <QObject>

namespace skyvane {

// The one signed-in session of the process.
class MacSession : public QObject {
    Q_OBJECT
public:
    static MacSession& shared();

    // Ends the session locally: forgets and deletes the token.
    void expire();

Q_SIGNALS:
    void expired();

private:
    MacSession() = default;
};

} // namespace skyvane
