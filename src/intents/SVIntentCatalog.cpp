#include "intents/SVIntentCatalog.h"

namespace skyvane {

// Every intent the application offers. Another folder's intents are added with one line here.
QList<SVIntentRegistration> intentRegistrations() {
    return {
        registerOpenIntents,
        registerAnswerIntents,
        registerReadIntents,
    };
}

} // namespace skyvane
