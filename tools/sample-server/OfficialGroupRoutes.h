#pragma once

namespace skyvane::sample {

class SampleServer;

// How the official group's record starts: a current code, none at all, or one past its expiry.
enum class SampleOfficialGroupStart { Current, Empty, Expired };
void setSampleOfficialGroupStart(SampleServer& server, SampleOfficialGroupStart start);

} // namespace skyvane::sample
