#include "intents/SVIntentCatalog.h"
#include "intents/SiriIntents.h"

namespace skyvane {

// Every intent the application offers. Another folder's intents are added with one line here.
QList<SVIntentRegistration> intentRegistrations() {
    return {
        registerOpenIntents,    registerAnswerIntents,    registerReadIntents,
        registerAirportIntents, registerSiriPhotoIntents,
    };
}

} // namespace skyvane
