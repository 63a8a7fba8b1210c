#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::puts("Kite-3: nothing is built yet.");
  return 0;
}
