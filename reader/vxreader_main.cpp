#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::puts("vxreader: nothing is built yet.");
  return 0;
}
