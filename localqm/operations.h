// What the calls do once the guard has given them their connection: open,
// close and inquire a queue, put and get messages (options, matching, the
// browse cursor, context).
#pragma once

#include "localqm/connections.h"
#include "localqm/mq_structures.h"
#include "mqi/mqi.h"

namespace cap::localqm {

mqi::CallResult openObject(Connection& c, void* odp, MQLONG options, MQHOBJ* hobj);
mqi::CallResult closeObject(Connection& c, MQHOBJ h);
mqi::CallResult inquire(Connection& c, ObjectState& obj, MQLONG selectorCount, MQLONG* selectors, MQLONG intCount,
                        MQLONG* ints, MQLONG charLength, MQCHAR* chars);

mqi::CallResult putMessage(Connection& c, ObjectState& obj, void* mdp, void* pmop, MQLONG length, void* buffer);
mqi::CallResult getMessage(Connection& c, ObjectState& obj, void* mdp, void* gmop, MQLONG bufferLength, void* buffer,
                           MQLONG* dataLength);

}  // namespace cap::localqm
