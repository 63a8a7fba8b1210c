// The message commands that look across areas (new mail, ignore marks,
// unread counts, lastreads) and the caller's mail file.
#pragma once

#include "host/core/registry.h"
#include "host/core/session.h"

namespace kite::host {

void NewMailCheck(Session& s);      // 51
void IgnoreSystem(Session& s);      // 56
void AutoDisplayAreas(Session& s);  // 59
void AdjustLastreads(Session& s);   // 60 and /M
void UnreadAreas(Session& s);       // 65
void ReadNewMarks(Session& s);      // 69
void DirectoryTest(Session& s);     // 162
void IgnoreInternationalAreas(Session& s);
void LoadSysopLastreads(Session& s);
void SaveSysopLastreads(Session& s);

void MailScan(Session& s);          // 55
void PackArea(Session& s);          // 58
void DownloadMailFile(Session& s);  // 61
void EraseMailFile(Session& s);     // 62
void TakeOverMailFile(Session& s);  // 67

void RegisterMailCommands(HostRegistry& r);

}  // namespace kite::host
