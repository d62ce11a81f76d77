// The console: the one terminal a run talks to.
//
// A `Console` owns what the interactive screens share: the descriptor keys
// are read from and its one input buffer, the descriptor the screens are
// drawn on, the stack of saved terminal modes, and the colour decision for
// what is drawn. The list, each argument line, the confirmation question
// and print mode's cursor wait all read through it, so bytes one of them
// did not use (a fast typist, a paste) stay in its buffer for the next.
//
// The screen loop: every interactive screen runs the same loop, one call of
// Next after another, feeding each key to its model and drawing one frame
// when Next says that no more keys have arrived (Idle). Next is the one
// wait for the terminal: it decodes keys (term/keys.h) from the buffer,
// waits kEscapeWait for the rest of a key begun, follows bracketed pastes
// (a pasted key is marked, and pasted bytes are never left for the next
// screen), and reports what else a screen waits for: a window-size change,
// a continue after a stop, a descriptor of the screen's own, a deadline.
//
// A switch into a `Mode` saves the settings of the input terminal and
// changes only what the mode names; switches nest and unwind in order (the
// list prompt's mode, then the line editor's).
//
// The screen sequences (term/escapes.h) written here, straight to the
// screen descriptor: the cursor hidden by a mode that hides it and shown
// when that mode is popped; on abnormal ends and stops the cursor and
// auto-wrap back and bracketed paste off (kRestoreScreen).
//
// The restore record: while any mode is pushed, SIGPIPE is ignored (a
// closed pipe on standard output is a write error, not a death with the
// terminal switched), and SIGTERM, SIGHUP, SIGINT and SIGQUIT restore the
// settings from before the first switch, show the cursor, turn auto-wrap on
// (a frame may have been cut off mid-way) and then end the process by the
// same signal. An exit() while switched restores too. A stop (SIGTSTP, from
// outside or by StopKey) gives the terminal back the same way and stops the
// process; on continue the mode in force is applied again, the cursor hidden
// again if it was, and the console's continued descriptor told, so that the
// screen in front redraws its whole frame.
#pragma once

#include <poll.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/signals.h"
#include "base/uniquefd.h"
#include "term/io.h"
#include "term/keys.h"

namespace term {

// A terminal mode: what a switch changes. Every other bit of the settings
// stays as it was.
struct Mode {
  unsigned clearLocal = 0;   // local-flag (c_lflag) bits cleared
  bool readOneByte = false;  // reads return after one byte (VMIN 1, VTIME 0)
  bool hideCursor = false;   // hide the cursor while switched
};

// The list prompt's and static output's mode: ISIG, ICANON, ECHO and ECHONL
// cleared (mask 0x4B), the cursor hidden.
inline constexpr Mode kListMode{0x4B, false, true};

// How long the input must stay quiet after the start of a key (a lone ESC
// included) for the start to be decided alone.
inline constexpr std::chrono::milliseconds kEscapeWait{50};
// The most one wait reads from the terminal: endless input cannot pile up.
inline constexpr std::size_t kMaxRead = 64 * 1024;

// What a screen waits for besides keys.
struct Waits {
  // A window-size signal's descriptor: a delivery is Event::Resize.
  base::SignalFd* resize = nullptr;
  // Descriptors of the screen's own (a wake-up, signal descriptors): one
  // readable is Event::Ready with its index, and is left for the screen to
  // drain.
  std::span<const int> ready;
  // Event::Deadline once it has passed, when nothing came first.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // False: the terminal is neither read nor decoded (a screen that stopped
  // taking keys).
  bool keys = true;
  // False: a continue is not reported (a wait that draws nothing).
  bool continued = true;
  // The most one wait reads from the terminal.
  std::size_t maxRead = kMaxRead;
};

struct Event {
  enum class Kind {
    Key,        // key: a key (never Ignored), pasted inside a bracketed paste
    Idle,       // keys came, and no more without waiting: draw the frame
    Input,      // Fill only: bytes were read into the buffer
    Resize,     // the window size changed
    Continued,  // continued after a stop (TakeContinued drains it)
    Ready,      // Waits::ready[ready] is readable
    Deadline,   // Waits::deadline has passed
    End,        // the end of input
    Failed,     // a read or the wait failed: error
  };
  Kind kind = Kind::Idle;
  Key key;
  bool pasted = false;
  std::size_t ready = 0;
  std::optional<base::Error> error;

  static Event Of(Kind kind) {
    Event e;
    e.kind = kind;
    return e;
  }
};

class Console {
 public:
  // Keys from `in`, screens on `out`; neither is owned, both must outlive
  // the console. Colour follows color::Enabled(), the rule for standard
  // output.
  Console(Reader& in, Writer& out);
  // The same with the colour decision given.
  Console(Reader& in, Writer& out, bool colour);
  // Pops every mode still pushed.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The console of the process's standard streams: keys from standard
  // input, screens on standard output; when standard output is not a
  // terminal, screens on /dev/tty (colour by the rule for that terminal),
  // or on standard output all the same when there is none.
  static std::unique_ptr<Console> Standard();

  // Keys and screens on the controlling terminal, /dev/tty opened for
  // reading and writing, whatever the standard streams are; colour by the
  // rule for that terminal. Fails with the open's system error.
  static base::Result<std::unique_ptr<Console>> OpenTerminal();

  Reader& In() const { return *in_; }
  Writer& Out() const { return *out_; }

  // The next key or event. Keys buffered whole come first, one per call;
  // when they are used up (and at least one came since the last Idle),
  // Idle; then the wait. Once the input has failed or ended, the keys
  // buffered before it come first, the rest of a key begun decided alone,
  // then End or Failed, once.
  Event Next(const Waits& waits);

  // The byte level, for a screen that reads text rather than keys (the
  // question's answer, a terminal's reply): waits as Next does, reading
  // what the terminal has ready into the buffer (Input) instead of
  // decoding it.
  Event Fill(const Waits& waits);
  // The bytes read and not used yet, in input order.
  std::string_view Buffered() const { return std::string_view(buffer_).substr(pos_); }
  // Drops n bytes of Buffered() from `at` on.
  void Consume(std::size_t at, std::size_t n);

  // Ends a screen's reading of keys: what it left stays for the next
  // screen, less the bytes of a paste (which the next must never take for
  // typed keys) and less each buffered key that `drop` holds. The paste
  // state starts afresh.
  void EndKeys(std::span<const Key> drop = {});

  // Takes every byte read from the terminal and not used yet, in input
  // order.
  std::string TakeUnread();
  // Puts bytes back in front of the unread input, for the next reader.
  void Unread(std::string_view bytes);

  // Saves the current settings of the input terminal and applies `mode`.
  // Fails with the system error when the settings cannot be read or applied,
  // and with the output's error when the cursor cannot be hidden; after any
  // failure the terminal has its old settings.
  base::Status Push(const Mode& mode);

  // Puts back the settings saved by the latest Push, and shows the cursor
  // when that Push hid it. Fails without a Push ("terminal was not
  // initialised"); a failed restore returns at once.
  base::Status Pop();

  std::size_t Depth() const;

  // Whether colour groups are written to the screens at all.
  bool Colour() const;
  // Whether cells are drawn in colour: Colour(), and the cell colour not
  // turned off.
  bool CellColour() const { return cellColour_ && Colour(); }
  // Turns cell colour off for the rest of the console's life.
  void DisableCellColour() { cellColour_ = false; }

  // Whether the stop key (Ctrl-Z, typed in the list or a line) stops the
  // run; on unless set off (print mode, where the shell that runs vesk
  // cannot take the job back).
  void SetStopKey(bool on) { stopKey_ = on; }
  // What the stop key does: with it on, stops the whole job as the
  // terminal's own suspend key would, and returns once continued; nothing
  // with it off, nor when this process's job is not the foreground job of
  // the console's terminal.
  void StopKey();

  // Whether a continue followed a stop while a mode was pushed (taken
  // back: the next call says no until another one). A screen that
  // sees it forgets what it drew (the shell has written since) and draws
  // its whole frame anew where the cursor stands.
  bool TakeContinued();

  // How many rows the list's block stands above the cursor (which rests
  // below it between frames), 0 while no list is drawn: for the erase of a
  // print run cut short by a signal. Lock-free, and async-signal-safe to
  // read.
  static void SetBlockRows(int rows);
  static int BlockRows();

 private:
  struct Saved;
  struct Owned;
  enum class ColourRule { Standard, On, Off };

  Console(std::unique_ptr<Owned> owned, ColourRule rule);
  // Tells the restore record the settings now in force.
  void noteInForce(const termios& t) const;

  std::unique_ptr<Owned> owned_;  // the descriptors of a console that opened them
  Reader* in_;
  Writer* out_;
  // Decodes the next key from the buffer, if one is there whole.
  std::optional<Event> takeKey();
  // Fill's wait; with `begun`, the buffer ends in the start of a key, whose
  // rest is waited for kEscapeWait at most (then Deadline).
  Event wait(const Waits& waits, bool begun);
  // Reads what the terminal has ready, at most `most` bytes: Input, or
  // the failure when nothing was read before it.
  Event read(std::size_t most);
  // The event of a descriptor poll found ready, but for the input.
  std::optional<Event> readyEvent(std::vector<pollfd>& fds, std::size_t continuedAt,
                                  std::size_t resizeAt, const Waits& waits);

  std::string buffer_;     // the input buffer: read, not all used yet ...
  std::size_t pos_ = 0;    // ... from here on
  PasteTracker paste_;     // the bracketed paste the buffer's keys are in
  bool quiet_ = false;     // the input went quiet: decide a key begun alone
  bool keysSinceIdle_ = false;
  std::optional<Event> ended_;  // the input's end or failure, not told yet
  std::vector<Saved> saved_;
  ColourRule colour_;
  bool cellColour_ = true;
  bool stopKey_ = true;
  base::UniqueFd continued_;  // eventfd
};

// Whether any console has a mode pushed (the restore record is armed).
bool Switched();

// A mode pushed on construction and popped on destruction: the switched
// state as a resource. Check ok() (or Status()) after making one.
class RawMode {
 public:
  explicit RawMode(Console& console, const Mode& mode = kListMode);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool ok() const { return status_.has_value(); }
  const base::Status& Status() const { return status_; }
  Console& Owner() const { return console_; }
  // Restores now and returns Pop's result; the destructor then does
  // nothing.
  base::Status Close();

 private:
  Console& console_;
  base::Status status_;
  bool closed_ = false;
};

}  // namespace term
