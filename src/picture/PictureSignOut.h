#pragma once

// The picture path (README, "Where a picture goes") at sign-out.

namespace skyvane {

// The picture path's part of a sign-out, so that nothing of what the member saw stays in it: the
// store forgets its pictures and stops its downloads, and no decoder is kept for another picture.
// A sign-out hook (SignOutHooks.h): MacSession::expire() runs it where it forgets the member. Its
// file adds it before main, and the picture library has every program that links it keep that file
// (CMakeLists.txt), whether or not anything there calls into it: a program that can hold a picture
// links the library. A program that never made the image store makes none at sign-out.
void endThePicturesOfTheSession();

} // namespace skyvane
