// The banner shown before a clone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace config {

// Width of every banner line, spaces included.
inline constexpr std::size_t kLogoWidth = 30;

// "vesk++" drawn in five lines of kLogoWidth columns.
inline constexpr std::array<std::string_view, 5> kLogoArt = {
    "                    __        ",
    "                   / /__  /  /",
    "__  __ ___   __   / //_/_/__/_",
    "\\ \\/ // _ \\ _\\ \\ /  ,\\  /  /  ",
    " \\__/ \\__, /___//_/ \\_\\       ",
};

// The banner text: in cyan, a line break and art lines 1 to 3; then in
// bright blue, a line break, art lines 4 and 5 each with a line break, and
// a line of kLogoWidth spaces with a line break. Without colour sequences
// when colour is off for the process.
std::string ColorLogo();

// Writes the banner and "\n" to out.
void PrintLogo(std::FILE* out);

}  // namespace config
