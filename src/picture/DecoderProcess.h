#pragma once

// Step 4 of the picture path (README, "Where a picture goes"): the decoder processes themselves,
// started, kept between pictures and ended.

#include "picture/DecoderBuffers.h"
#include "picture/PictureDecoder.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <sys/resource.h>
#include <sys/types.h>

namespace skyvane {

Q_DECLARE_LOGGING_CATEGORY(lcDecode)

// The decoder processes of the client (PictureDecoder.h): started, kept between pictures and ended.
// - A decoder starts when a picture needs one and none of its origin is idle; it decodes one
//   picture at a time.
// - It is started from one thread of the client's that lives as long as the client, and dies with
//   that thread (PR_SET_PDEATHSIG): a decoder never outlives its client, busy or idle.
// - It starts with its socket and nothing else of the client's: its standard streams on /dev/null,
//   no other fd, and only the environment variables that locate Qt's libraries and plugins.
// - An idle decoder is watched: one that ends, or says anything unasked, is reaped and its
//   buffers freed at once; one idle for kIdleEndMs is ended. One that is stopped, or used processor
//   time while idle, is ended rather than handed a picture.
// - Its processor time over its whole life is bounded by the kernel (a hard RLIMIT_CPU set once it
//   is ready, which no unprivileged process can raise again): a decoder whose budget left does not
//   cover the next picture's is ended and another started. Why a decoder was ended is logged.
// - The program is checked each time a decoder must start; whether it may run, and why not, is
//   logged (category skyvane.decode) each time that changes, and pictures come back once it may
//   again. A decoder that fails to start is not tried again for kStartRetryMs: pictures fail at
//   once meanwhile. One stopped from outside as it starts is no fault of the program's: it is
//   ended at once, and its picture goes to another (PictureDecoder.cpp), as when stopped mid-picture.
struct DecoderProcess {
    pid_t pid = -1;
    int socket = -1;
    PictureOrigin origin = PictureOrigin::Server;
    // What it held when it got ready: its address space, and its open fds with what each names.
    // Between pictures it may hold no more address space (plus the mapping of the kept bytes below),
    // and the same fds: a memfd of the client's kept in place of one of its own would hold memory
    // outside its address space that a count of fds does not show.
    qint64 readyAddressBytes = 0;
    QByteArray readyFds;
    qint64 idleSince = 0;
    qint64 cpuWhenIdle = 0;
    // Its hard processor limit, over its whole life: the kernel ends it there with SIGKILL.
    qint64 lifetimeCpuMs = 0;
    // The memfds kept for it between pictures: its pictures' bytes go in one, its small pixels come
    // back in the other.
    DecoderBuffers buffers;
    // Whether its kept buffers may hold pages: the keeper gives them back once it has idled
    // kGiveBackIdleMs.
    bool pagesHeld = false;
    // The member's session it was started in (endEveryDecoder()).
    int session = 0;
};

inline constexpr qint64 kIdleEndMs = 30'000;
inline constexpr qint64 kGiveBackIdleMs = 250;

inline constexpr qint64 kStartRetryMs = 2'000;

// An idle decoder that has served pictures of `origin` only, in the member's `session` (-1: the one
// now; decoderSession()), and has processor time left for `cpuMilliseconds` more, or a new one;
// nothing when none can be started, or when that session has ended. `stopped` is set when the
// decoder started for it was stopped from outside before it got ready: nothing of the program's,
// and another may take the picture.
std::optional<DecoderProcess> takeDecoder(PictureOrigin origin, qint64 cpuMilliseconds = 0, int session = -1,
                                          bool* stopped = nullptr);
// Keeps a decoder that answered well for the next picture of its origin, once it is checked to hold
// no more than when it got ready; else ends it.
void giveBackDecoder(DecoderProcess decoder);
// Ends the decoder, reaped before this returns; into `report`, what it took in its life past the
// processor time already there.
void endDecoder(DecoderProcess& decoder, DecodeReport* report = nullptr);
// Sets the decoder's soft limit of `resource`, at most its hard limit, which stays.
bool setDecoderLimit(pid_t pid, int resource, rlim_t soft);
// Marks the decoder as in mid-decode, for decoderProcesses(), or no longer.
void setDecoderBusy(pid_t pid, bool busy);

// Fields of /proc/<pid>/stat and statm; -1 when they cannot be read.
qint64 decoderProcField(pid_t pid, const char* file, int field);
// The state letter of /proc/<pid>/stat ('R', 'S', 'T' stopped, 't' traced, …); 0 when unreadable.
char decoderProcState(pid_t pid);
qint64 decoderCpuMilliseconds(pid_t pid);
qint64 decoderAddressBytes(pid_t pid);

// The decoder program: skyvane-decoder in moduleDirectory(), unless a test named another.
QString decoderProgram();
// Uses `program` from now on (empty: the default again). Idle decoders of the old one end now.
void setDecoderProgram(const QString& program);
// The process ids of the decoders now running (busy: only those in mid-decode).
QList<qint64> decoderProcesses(bool busyOnly = false);
// Ends every idle decoder now.
void endIdleDecoders();
// Ends every decoder, idle ones now, busy ones once their picture is done: none is kept for another
// picture. At sign-out, so that nothing of what the member saw stays in a decoder's memory; a
// picture of the session that ended gets no decoder afterwards (endSessionDecodes(), DecodeQueue.h,
// drops those that wait).
void endEveryDecoder();
// For the tests and benchmarks: how many decoders have started so far.
int decodersStarted();

} // namespace skyvane
