// The caller's own settings (commands 8, 9, 15, 26, 49), the phone and
// computer-type questions they share with registration, call-back
// verification (20), and the registration of all of them with the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kite::host {

class Session;
class SessionIo;
struct HostRegistry;

// Registration and command 9 word the phone questions differently.
enum class PhoneWording { kRegistration, kPersonalInfo };

// Ask for a phone number; the digits kept (last ten at most).
std::string EnterDataPhone(SessionIo& io, PhoneWording wording);
std::string EnterVoicePhone(SessionIo& io, PhoneWording wording);

// The computer-type list and choice, asked until the answer is a row.
// Returns the chosen number. With no rows configured, 0 without asking.
uint8_t ChooseComputerType(Session& session);

// Asks for a password twice; the stored hash on agreement. Empty answers are
// refused and asked again.
void ChangePassword(Session& session);        // 26
void ChangeGraphics(Session& session);        // 8
void EditPersonalInfo(Session& session);      // 9
void EditPreferences(Session& session);       // 15
void ChangeAlias(Session& session);           // 49
void CallBackVerification(Session& session);  // 20

// Sets the logon hook and commands 8, 9, 15, 20, 26 and 49.
void RegisterUserCommands(HostRegistry& registry);

// Names and aliases of every record of the user file, indexed by number.
struct UserNames {
  std::vector<std::string> names;
  std::vector<std::string> aliases;
};
UserNames ReadUserNames(Session& session);

// True when `alias` may not be used by user number `self` (0 for a user not
// yet in the file): another user's name or alias, the placeholder's name, or
// the sysop's name for anyone but the sysop.
bool AliasRefused(Session& session, const UserNames& known, std::string_view alias, size_t self);

}  // namespace kite::host
