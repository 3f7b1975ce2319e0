#pragma once

// The picture path (README, "Where a picture goes") at sign-out.

namespace skyvane {

// The picture path's part of a sign-out, so that nothing of what the member saw stays in it: the
// store forgets its pictures and stops its downloads, and no decoder is kept for another picture.
// A sign-out hook (SignOutHooks.h): MacSession::expire() runs it where it forgets the member. It is
// added before main by every program that can hold a picture, as DecoderProcess.cpp adds it and
// whatever holds a picture (the store, the queue) decodes through that file.
void endThePicturesOfTheSession();

} // namespace skyvane
