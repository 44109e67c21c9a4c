// The local queue manager: the MQ calls served from plain directories.
//
// Layout (README.md, "The local queue manager"):
//   ROOT/QMGR/QUEUE/NAME      one message per file, capture-file format
//   ROOT/QMGR/QUEUE/.seq      the queue's name counter and put lock
//   ROOT/QMGR/QUEUE/.w<owner> a connection's claimed and uncommitted files
//   ROOT/QMGR/.owners/<owner> a connection's lock file (flock while alive)
// ROOT is $SIPHON_QM_ROOT, else the default root below.
#pragma once

#include <string>

#include "localqm/layout.h"
#include "mqi/mqi.h"

namespace cap::localqm {

// The directory that holds the queue managers (the default queue
// manager's name is in layout.h).
std::string rootDirectory();

MQCONN_FN conn;
MQCONNX_FN connx;
MQDISC_FN disc;
MQOPEN_FN open;
MQCLOSE_FN close;
MQPUT_FN put;
MQPUT1_FN put1;
MQGET_FN get;
MQCMIT_FN cmit;
MQBACK_FN back;
MQINQ_FN inq;
MQSTAT_FN stat;
MQCB_FN cb;
MQCTL_FN ctl;

}  // namespace cap::localqm
