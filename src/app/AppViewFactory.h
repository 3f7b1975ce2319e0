#pragma once

namespace skyvane {

// Points the view factory of the feature folders at the application's views; called once at start.
void installAppViewFactory();

} // namespace skyvane
