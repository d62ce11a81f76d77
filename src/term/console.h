// The console: the one terminal a run talks to.
//
// A `Console` owns what the interactive screens share: the descriptor keys
// are read from and its one input buffer, the descriptor the screens are
// drawn on, the stack of saved terminal modes, and the colour decision for
// what is drawn. The list prompt, each argument line and the confirmation
// question read through the same console, so bytes one of them took from
// the terminal but did not use (a fast typist, a paste) stay in its buffer
// for the next.
//
// A switch into a `Mode` saves the settings of the input terminal and
// changes only what the mode names; switches nest and unwind in order (the
// list prompt's mode, then the line editor's).
//
// Sequences written here, straight to the screen descriptor:
//   "\x1b[?25l"  hide the cursor (DECTCEM reset), by a mode that hides it
//   "\x1b[?25h"  show the cursor (DECTCEM set), when that mode is popped
//   "\x1b[?25h\x1b[?7h\x1b[?2004l"  cursor and auto-wrap (DECAWM) back and
//                        bracketed paste off, on abnormal ends and stops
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

#include <termios.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/uniquefd.h"
#include "term/bufferedreader.h"
#include "term/io.h"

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

  // The buffered input every key read goes through.
  InputBuffer& Input() { return input_; }
  // Takes every byte read from the terminal and not used yet, in input
  // order: for a reader that takes its bytes itself.
  std::string TakeUnread() { return input_.TakeUnread(); }
  // Puts bytes a reader took and did not use back in front of the unread
  // input, for the next reader.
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
  bool StopKeyOn() const { return stopKey_; }
  // What the stop key does: with it on, stops the whole job as the
  // terminal's own suspend key would, and returns once continued; nothing
  // with it off, nor when this process's job is not the foreground job of
  // the console's terminal.
  void StopKey();

  // Readable after a continue that followed a stop while a mode was pushed;
  // TakeContinued drains it and says whether there was one. A screen that
  // sees it forgets what it drew (the shell has written since) and draws
  // its whole frame anew where the cursor stands.
  int ContinuedFd() const { return continued_.get(); }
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
  BufferedReader pending_;
  InputBuffer input_;
  std::vector<Saved> saved_;
  ColourRule colour_;
  bool cellColour_ = true;
  bool stopKey_ = true;
  base::UniqueFd continued_;  // eventfd
};

// Whether any console has a mode pushed (the restore record is armed).
bool Switched();

// A mode pushed on construction and popped on destruction: the switched
// state as a resource. Check ok() (or status()) after making one.
class RawMode {
 public:
  explicit RawMode(Console& console, const Mode& mode = kListMode);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool ok() const { return status_.has_value(); }
  const base::Status& status() const { return status_; }
  Console& console() const { return console_; }
  // Restores now and returns Pop's result; the destructor then does
  // nothing.
  base::Status Close();

 private:
  Console& console_;
  base::Status status_;
  bool closed_ = false;
};

}  // namespace term
