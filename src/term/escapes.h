// Every escape sequence vesk writes or reads, in one place: the constants
// below name those written, and this inventory says who uses each. The SGR
// groups that colour text ("\x1b[<attr>;...m" text "\x1b[0m") are
// color/color.h's.
//
// Written (CSI is "\x1b["):
//   CSI 2K \r       line-clear: erase the line, to its start   screen writer
//   CSI 1B, CSI 1A  one line down, up (CUD, CUU)                screen writer
//   CSI <n>A/B/C/D  n rows up, down, n columns right, left      line editor, print mode
//   CSI J, CSI K    erase to the end of the screen, of the line line editor, print mode
//   CSI H CSI 2J    home and erase the screen (Ctrl-L)          line editor
//   CSI <r>;<c>H    to row r, column c (CUP)                    print mode
//   CSI ?7l, ?7h    auto-wrap off, on (DECAWM)                  screen writer, line editor
//   CSI ?25l, ?25h  hide, show the cursor (DECTCEM)             console's modes
//   CSI ?2004h, l   bracketed paste on, off                     list, line editor
//   ESC 7, ESC 8    save, restore the cursor (DECSC, DECRC)     print mode
//   CSI 6n          where is the cursor? (DSR)                  print mode
//   kRestoreScreen  cursor, auto-wrap, paste off: the way out of a signal or a stop
//
// Read (term/keys.h decodes them; SS3 is "\x1bO"):
//   CSI A / SS3 A  Up        CSI B / SS3 B  Down
//   CSI C / SS3 C  Right     CSI D / SS3 D  Left
//   CSI H, SS3 H, CSI 1~, CSI 7~   Home
//   CSI F, SS3 F, CSI 4~, CSI 8~   End
//   CSI 3~  Delete           CSI Z  Shift-Tab
//   CSI 200~, CSI 201~  the start and end of a bracketed paste
//   CSI <r>;<c>R   the cursor's position, the reply to CSI 6n (print mode)
// Every other complete sequence is one key that means nothing, skipped
// whole: CSI (parameters 0x30-0x3F, intermediates 0x20-0x2F, a final
// 0x40-0x7E), so the SGR mouse report CSI < b;x;y M or m and the urxvt one
// CSI b;x;y M too; SS3 and one more byte; the old mouse report CSI M and
// three bytes of any value; strings (OSC, DCS, APC, PM, SOS) up to BEL or
// ESC \; ESC and one printable byte (an Alt combination).
#pragma once

#include <string>
#include <string_view>

namespace term {

// DECTCEM: the cursor hidden and shown again.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// DECAWM: auto-wrap off and on.
inline constexpr std::string_view kWrapOff = "\x1b[?7l";
inline constexpr std::string_view kWrapOn = "\x1b[?7h";
// Bracketed paste (DEC private mode 2004) on and off.
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
// What the terminal sends after pasted text while bracketed paste is on.
inline constexpr std::string_view kPasteEnd = "\x1b[201~";
// What a way out that skips the orderly restore writes: the cursor,
// auto-wrap, which a frame cut off mid-way may have left off, and bracketed
// paste off, which the line editor turns on while it reads.
inline constexpr std::string_view kRestoreScreen = "\x1b[?25h\x1b[?7h\x1b[?2004l";

// Line-clear: erase the line (EL 2), then a carriage return.
inline constexpr std::string_view kLineClear = "\x1b[2K\r";
// One line down and up (CUD 1, CUU 1).
inline constexpr std::string_view kLineDown = "\x1b[1B";
inline constexpr std::string_view kLineUp = "\x1b[1A";
// Erase to the end of the line (EL 0), and to the end of the screen (ED 0).
inline constexpr std::string_view kEraseLineEnd = "\x1b[K";
inline constexpr std::string_view kEraseBelow = "\x1b[J";
// Home, then erase the whole screen.
inline constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";
// DECSC and DECRC: the cursor saved and put back where it was saved.
inline constexpr std::string_view kSaveCursor = "\x1b" "7";
inline constexpr std::string_view kRestoreCursor = "\x1b" "8";
// DSR 6: the terminal replies with the cursor's position.
inline constexpr std::string_view kAskCursor = "\x1b[6n";
// The start of every control sequence (CSI), as the cursor reply begins.
inline constexpr std::string_view kCsi = "\x1b[";

// Appends the move of the cursor by n (more than 0; nothing otherwise) in
// direction `dir`: 'A' up, 'B' down, 'C' right, 'D' left (CUU, CUD, CUF,
// CUB), as "\x1b[<n><dir>".
void AppendCursorMove(std::string& out, int n, char dir);

// Appends the move of the cursor to row and column (from 1; CUP), as
// "\x1b[<row>;<column>H".
void AppendCursorTo(std::string& out, int row, int column);

}  // namespace term
