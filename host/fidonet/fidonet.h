// The board's FidoNet side: work queued for the mailer (commands 190..194,
// /GET /SEND /POLL /REQLIST /ATTACHLIST) and the batch reports on the message
// base (/LIST /SCAN /DUMP).
#pragma once

#include "host/core/registry.h"

namespace kite::host {

void RegisterFidonet(HostRegistry& registry);

}  // namespace kite::host
