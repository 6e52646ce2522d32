// A test helper for the full-stack tests: another program of the user's that floods a Unix socket with silent
// connections until it is stopped.
//   socket_flood <socket path>   says "flooding" on standard output once its threads run
#include <unistd.h>

#include <cstdio>

#include "silent_flood.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: socket_flood <socket path>\n");
    return 2;
  }
  quellary::testing::SilentFlood flood(argv[1], 8);
  std::puts("flooding");
  std::fflush(stdout);
  for (;;) ::pause();
}
