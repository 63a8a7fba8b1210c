// The two message editors and the spelling check, for message entry.
#pragma once

#include "host/messages/host_editor_frame.h"
#include "host/messages/line_editor.h"
#include "host/messages/spell_check.h"
