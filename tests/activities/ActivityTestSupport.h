#pragma once

// Declarations the activity tests share (the folder builds as one unit).

#include "support/FakeServer.h"

#include <QMetaType>

Q_DECLARE_METATYPE(skyvane::test::ScriptedReply)
