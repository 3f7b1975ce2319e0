#pragma once

namespace skyvane {

// "skyvane intent …": lists the intents or runs one. With a client running, the run is handed to
// it over the single-instance socket and this process never opens a window; with none, an intent
// that opens the application (or --snippet) makes this process the client, and any other runs
// here without windows. Returns the exit status.
int runIntentCommand(int argc, char** argv);

// Wires a starting client to receive intents: the socket's intent messages, and the main window
// brought forward for intents that open the application.
class SingleInstance;
class SkyvaneMacApp;
void acceptIntents(SingleInstance& instance, SkyvaneMacApp& app);

} // namespace skyvane
