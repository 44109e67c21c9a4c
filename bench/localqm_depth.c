/* Draining a deep queue through libmqm_r.so: COUNT messages of every
 * priority are put, then a new connection gets them all; prints the time
 * per message got (the connection's first get reads every message's
 * descriptor once, which is part of the drain).
 *   localqm_depth QUEUE_DIR COUNT SIZE
 * The queue is QUEUE_DIR's last component under $SIPHON_QM_ROOT/QM1. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "mqi/mqi.h"

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void die(const char* what, MQLONG rc) {
  fprintf(stderr, "%s failed: %d\n", what, (int)rc);
  exit(1);
}

static MQHOBJ openQueue(MQHCONN* h, const char* queue) {
  MQLONG cc, rc;
  char qm[48] = {0};
  MQCONN(qm, h, &cc, &rc);
  if (cc != MQCC_OK) die("MQCONN", rc);
  MQOD od;
  memset(&od, 0, sizeof od);
  memcpy(od.StrucId, MQOD_STRUC_ID, 4);
  od.Version = MQOD_VERSION_1;
  od.ObjectType = MQOT_Q;
  strncpy(od.ObjectName, queue, sizeof od.ObjectName - 1);
  MQHOBJ o;
  MQOPEN(*h, &od, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT, &o, &cc, &rc);
  if (cc != MQCC_OK) die("MQOPEN", rc);
  return o;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* dir = argv[1];
  const char* queue = strrchr(dir, '/') ? strrchr(dir, '/') + 1 : dir;
  int count = atoi(argv[2]);
  size_t size = (size_t)atoi(argv[3]);
  char* body = malloc(size + 1);
  char* buffer = malloc(size + 1);
  memset(body, 'x', size);
  MQHCONN h;
  MQLONG cc, rc, length;
  MQHOBJ o = openQueue(&h, queue);
  MQMD md;
  MQPMO pmo;
  MQGMO gmo;
  for (int i = 0; i < count; ++i) {
    memset(&md, 0, sizeof md);
    memcpy(md.StrucId, MQMD_STRUC_ID, 4);
    md.Version = MQMD_VERSION_1;
    md.Expiry = MQEI_UNLIMITED;
    md.Priority = i % 10;
    md.Persistence = MQPER_NOT_PERSISTENT;
    memset(&pmo, 0, sizeof pmo);
    memcpy(pmo.StrucId, MQPMO_STRUC_ID, 4);
    pmo.Version = MQPMO_VERSION_1;
    MQPUT(h, o, &md, &pmo, (MQLONG)size, body, &cc, &rc);
    if (cc != MQCC_OK) die("MQPUT", rc);
  }
  MQCLOSE(h, &o, MQCO_NONE, &cc, &rc);
  MQDISC(&h, &cc, &rc);

  /* A new connection knows nothing of the queue yet. */
  double start = now();
  o = openQueue(&h, queue);
  int got = 0;
  MQLONG last = 9;
  for (;;) {
    memset(&md, 0, sizeof md);
    memcpy(md.StrucId, MQMD_STRUC_ID, 4);
    md.Version = MQMD_VERSION_2;
    memset(&gmo, 0, sizeof gmo);
    memcpy(gmo.StrucId, MQGMO_STRUC_ID, 4);
    gmo.Version = MQGMO_VERSION_1;
    MQGET(h, o, &md, &gmo, (MQLONG)size + 1, buffer, &length, &cc, &rc);
    if (rc == MQRC_NO_MSG_AVAILABLE) break;
    if (cc != MQCC_OK || (size_t)length != size) die("MQGET", rc);
    if (md.Priority > last) die("MQGET out of priority order", md.Priority);
    last = md.Priority;
    ++got;
  }
  double drain = now() - start;
  MQCLOSE(h, &o, MQCO_NONE, &cc, &rc);
  MQDISC(&h, &cc, &rc);
  if (got != count) die("the drain", got);
  printf("%d\t%.2f\n", count, drain / count * 1e6);
  free(body);
  free(buffer);
  return 0;
}
