// Helper for the whole-process benchmark scripts:
//   pagetree_tool write DIR   writes the synthetic tree of pagetree.h below
//                             DIR/pages and prints the bytes of its pages
//   pagetree_tool floor DIR   the one-thread floor of reading that tree
//                             (readfloor.h); prints the bytes read
#include <cstdio>
#include <cstring>
#include <string>

#include "pagetree.h"
#include "readfloor.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pagetree_tool write|floor DIR\n");
    return 2;
  }
  const std::string dir = argv[2];
  if (std::strcmp(argv[1], "write") == 0) {
    std::printf("%llu\n", static_cast<unsigned long long>(
                              benchtree::WriteTree(dir, benchtree::GeneratePages(6600))));
    return 0;
  }
  if (std::strcmp(argv[1], "floor") == 0) {
    const std::size_t bytes = benchtree::ReadDirFloor(dir + "/pages/common/") +
                              benchtree::ReadDirFloor(dir + "/pages/linux/");
    std::printf("%zu\n", bytes);
    return 0;
  }
  std::fprintf(stderr, "usage: pagetree_tool write|floor DIR\n");
  return 2;
}
