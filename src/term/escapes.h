// The screen-control sequences every screen writer uses, in one place. The
// SGR groups that colour text are color/color.h's.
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
