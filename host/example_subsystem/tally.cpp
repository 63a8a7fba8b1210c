/*
 * Counts presses per key in session state; the command number alone picks the counter, so a single
 * handler serves the whole range.
 */
#include "host/example_subsystem/tally.h"

#include <array>
#include <string>

#include "host/core/session.h"

namespace kite::host {

namespace {

struct TallyState {
  std::array<int, 10> counts{};
};

void Count(Session& s, int number) {
  // Command 903 lands on index 3; registering 900 to 909 keeps the index inside the array.
  int& n = s.State<TallyState>().counts[static_cast<size_t>(number - 900)];
  ++n;
  s.io().SendLine("Tally " + std::to_string(number - 900) + ": " + std::to_string(n));
}

}  // namespace

void RegisterTally(HostRegistry& registry) {
  registry.Commands({900, 909}, Count);
  registry.On(Event::kAfterLogon,
              [](Session& s) { s.io().SendLine("Tally is ready for " + s.user.name + "."); });
}

}  // namespace kite::host
