// Tips that are keys to press inside a program, not a command: the page
// format writes a key in angle brackets, "<q>", "<Enter>", "<Ctrl c>",
// "<Ctrl Shift t>", "<Alt {{Number}}>", alone or in a sequence with text
// between ("<Esc><Z><Z>", "<:>wq<Enter>", "wq<Enter>").
//
// A key is "<", any modifiers (Ctrl, Alt, Shift, Super, Meta, Cmd, Option,
// Win, Fn) each followed by one blank, then a named key (Esc, Escape,
// Enter, Return, Tab, Space, Backspace, Delete, Del, Insert, Home, End,
// PageUp, PageDown, Up, Down, Left, Right, ArrowUp, ArrowDown, ArrowLeft,
// ArrowRight, CapsLock, PrintScreen, F1 to F24), one character or a
// placeholder, then ">". Names are compared exactly, as the pages write
// them (modifiers also in capitals, "<CTRL x>"), so that markup such as
// "<del>" or "<b>" in a shell command is no key unless it stands at the
// very start.
#pragma once

#include <string_view>

namespace pages {

// Whether command is keys to press: it starts with a key (also as the
// first alternative of a placeholder, "{{<Space>|<j>}}"), or it holds a
// named key or one with modifiers anywhere ("/{{pattern}}<Enter>"). A
// placeholder between brackets alone is a key only at the start: "--author
// \"{{name}} <{{email}}>\"" is a command.
bool IsKeyPress(std::string_view command);

}  // namespace pages
