/* Put and get of non-persistent messages through libmqm_r.so, beside the
 * raw file work one message file costs (write a hidden file, rename it in,
 * read it, rename it aside, remove it) done in the same directory.
 *   localqm_putget QUEUE_DIR COUNT SIZE
 * The queue is QUEUE_DIR's last component under $SIPHON_QM_ROOT/QM1. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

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

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const char* dir = argv[1];
  const char* queue = strrchr(dir, '/') ? strrchr(dir, '/') + 1 : dir;
  int count = atoi(argv[2]);
  size_t size = (size_t)atoi(argv[3]);
  char* body = malloc(size + 1);
  char* buffer = malloc(size + 1);
  memset(body, 'x', size);

  /* Raw file work. */
  char path[4096], aside[4096], tmp[4096];
  double start = now();
  for (int i = 0; i < count; ++i) {
    snprintf(tmp, sizeof tmp, "%s/.raw", dir);
    snprintf(path, sizeof path, "%s/.raw%08d", dir, i);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, body, size) != (ssize_t)size || close(fd) != 0) die("raw write", 0);
    if (rename(tmp, path) != 0) die("raw rename", 0);
  }
  for (int i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/.raw%08d", dir, i);
    snprintf(aside, sizeof aside, "%s/.aside", dir);
    int fd = open(path, O_RDONLY);
    if (fd < 0 || read(fd, buffer, size + 1) != (ssize_t)size || close(fd) != 0) die("raw read", 0);
    if (rename(path, aside) != 0 || unlink(aside) != 0) die("raw remove", 0);
  }
  double raw = now() - start;

  /* The same through the MQ calls. */
  MQHCONN h;
  MQLONG cc, rc, length;
  char qm[48] = {0};
  MQCONN(qm, &h, &cc, &rc);
  if (cc != MQCC_OK) die("MQCONN", rc);
  MQOD od;
  memset(&od, 0, sizeof od);
  memcpy(od.StrucId, MQOD_STRUC_ID, 4);
  od.Version = MQOD_VERSION_1;
  od.ObjectType = MQOT_Q;
  strncpy(od.ObjectName, queue, sizeof od.ObjectName - 1);
  MQHOBJ o;
  MQOPEN(h, &od, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT, &o, &cc, &rc);
  if (cc != MQCC_OK) die("MQOPEN", rc);
  MQMD md;
  MQPMO pmo;
  MQGMO gmo;
  start = now();
  for (int i = 0; i < count; ++i) {
    memset(&md, 0, sizeof md);
    memcpy(md.StrucId, MQMD_STRUC_ID, 4);
    md.Version = MQMD_VERSION_1;
    md.Expiry = MQEI_UNLIMITED;
    md.Persistence = MQPER_NOT_PERSISTENT;
    memset(&pmo, 0, sizeof pmo);
    memcpy(pmo.StrucId, MQPMO_STRUC_ID, 4);
    pmo.Version = MQPMO_VERSION_1;
    MQPUT(h, o, &md, &pmo, (MQLONG)size, body, &cc, &rc);
    if (cc != MQCC_OK) die("MQPUT", rc);
  }
  for (int i = 0; i < count; ++i) {
    memset(&md, 0, sizeof md);
    memcpy(md.StrucId, MQMD_STRUC_ID, 4);
    md.Version = MQMD_VERSION_2;
    memset(&gmo, 0, sizeof gmo);
    memcpy(gmo.StrucId, MQGMO_STRUC_ID, 4);
    gmo.Version = MQGMO_VERSION_1;
    MQGET(h, o, &md, &gmo, (MQLONG)size + 1, buffer, &length, &cc, &rc);
    if (cc != MQCC_OK || (size_t)length != size) die("MQGET", rc);
  }
  double mq = now() - start;
  MQCLOSE(h, &o, MQCO_NONE, &cc, &rc);
  MQDISC(&h, &cc, &rc);
  printf("%d messages of %zu bytes, put then got\n", count, size);
  printf("raw file work : %8.0f messages/s\n", count / raw);
  printf("MQPUT + MQGET : %8.0f messages/s\n", count / mq);
  printf("ratio (time MQ / time raw): %.2f\n", mq / raw);
  free(body);
  free(buffer);
  return 0;
}
