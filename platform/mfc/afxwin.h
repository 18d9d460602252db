// The application framework in one include, as a framework program includes its main header: runtime
// classes, module states, message maps, threads and the application, windows and dialogs. Each header says
// its own threading contract.
#pragma once

#include "platform/mfc/cdialog.h"
#include "platform/mfc/cwnd.h"
#include "platform/mfc/message_maps.h"
#include "platform/mfc/module_states.h"
#include "platform/mfc/runtime_classes.h"
#include "platform/mfc/win_threads.h"
