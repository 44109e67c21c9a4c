// capload: puts capture files back onto a queue, one message per file, in
// the order of their names, through the MQ interface (a loaded MQ library
// or the built-in local queue manager).
//
// Each message carries the descriptor of its file; the context is the
// queue manager's unless -a keeps the file's identity and origin context.
// Messages are put under syncpoint in batches; every file of a batch is
// read whole before the batch's first put, so a file that cannot be read
// stops the run with nothing of its batch on the queue, while the batches
// committed before it stay.
//
// Paced (--pace=original, --rate=N), capload waits before a put as long as
// the pace asks, and commits what it has put before each wait: no unit of
// work spans a wait, so another program sees the messages arrive at that
// pace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "base/long_options.h"
#include "base/report.h"
#include "mq/mqmd.h"
#include "mqi/mq_api.h"

namespace cap {

struct CaploadOptions {
  std::string queue;                  // the first argument, always
  std::vector<std::string> patterns;  // the plain arguments after it
  std::string queueManager;           // -m; "" the default queue manager
  bool allContext = false;            // -a
  bool paceOriginal = false;          // --pace=original
  std::int64_t maxWaitSeconds = 10;   // --max-wait: the longest wait of --pace=original
  long rate = 0;                      // --rate: at most this many messages a second; 0 no bound
  Refusal refusal;                    // why a command line is refused (CaploadParse::Refused)
};

enum class CaploadParse {
  Ok,
  MissingArgument,
  Refused,  // an unknown option or an invalid value: options.refusal says which
  Help,     // --help
  Version,  // --version
};

// Reads the command line (without the program name). The first argument is
// the queue name; an option begins with "-" and is chosen by its second
// character in either letter case; the -m value follows the letter directly
// or after a colon, and an empty one takes the next argument when that does
// not begin with "-". Every other argument is a pattern. A queue without any
// pattern is a missing argument. Refused before anything is done: a letter
// other than -m and -a, a long option capload does not know, one typed
// with one dash ("-all", "-help"), and an invalid value of --pace (only
// "original"), --max-wait (a whole number of seconds, alone or followed by
// s, or of minutes, hours or days followed by m, h or d: "90", "90s",
// "15m", "2h", "7d") or --rate (a whole number, 1 or more). --help and
// --version answer wherever they stand.
CaploadParse parseCaploadArguments(const std::vector<std::string>& args, CaploadOptions& options);

// What one capture file puts: the MQMD (version 2) and the body.
struct MessageToPut {
  alignas(8) Mqmd md{};
  ByteView body;
  // The file's put time (PutDate "YYYYMMDD" and PutTime "HHMMSSTH", UTC)
  // in hundredths of a second since 1970; none when the file has no
  // descriptor or its put time is no date (any character not a digit, a
  // month, day or time of day that does not exist).
  std::optional<std::int64_t> putTime;
};

// The message a capture file's bytes make. The descriptor is the file's
// (or the default descriptor for a body alone), as Version 2, with every
// field a put takes from its caller: Report, MsgType, Expiry, Feedback,
// Encoding, CodedCharSetId, Format, Priority, Persistence, MsgId,
// CorrelId, ReplyToQ, ReplyToQMgr, GroupId, MsgSeqNumber, Offset,
// MsgFlags and OriginalLength. The identity and origin context come from
// the file only with `allContext`; otherwise they are left as the default
// descriptor holds them, for the queue manager to set. BackoutCount is 0.
// The body is viewed in place in `file`.
MessageToPut messageFromCapture(MutableBytes file, bool allContext);

// Batch bounds: a unit of work ends after this many messages, once reading
// its files has taken this long, or once its files hold this many bytes
// (at least one file a batch, however large).
struct PutBatchLimits {
  long messages = 200;
  long milliseconds = 1000;
  std::size_t bytes = std::size_t{64} << 20;
};

// The clock that paced puts wait by: a steady time and a sleep, in
// microseconds. The program's is the platform's; a test hands in its own,
// which records the waits instead of sleeping.
class PaceClock {
 public:
  virtual ~PaceClock() = default;
  virtual std::int64_t nowMicroseconds() = 0;
  virtual void sleepMicroseconds(std::int64_t us) = 0;
};

// Where capload writes: `console` is standard output, `error` standard
// error.
struct CaploadIo {
  Sink& console;
  Sink& error;
};

// Runs capload; returns the exit code as the process should end with it:
// 128 + N once signal N was noted (platform/signals.h; capload stops
// between files and commits the batch in hand with the files put so far),
// else 99 for a missing argument or a refused command line, 1 for a file
// that cannot be read, an MQ reason in its low 8 bits (1 when those are 0),
// else 0. A paced run waits in slices of at most a tenth of a second and
// looks for a signal between them: a signal stops it within one slice,
// with everything put so far committed. `clock` is the platform's when
// null.
int runCapload(const std::vector<std::string>& args, const mqi::MqApiSource& api, CaploadIo io,
               PutBatchLimits limits = PutBatchLimits(), PaceClock* clock = nullptr);

}  // namespace cap
