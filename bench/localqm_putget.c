/* Put and get of non-persistent messages through libmqm_r.so, beside the
 * raw file work one message file costs (write a hidden file, rename it in,
 * read it, rename it aside, remove it) done in the same directory. The two
 * take turns for ROUNDS rounds, so that a busy moment of the machine falls
 * on both; each round's ratio is printed, and their median.
 *   localqm_putget QUEUE_DIR COUNT SIZE ROUNDS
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

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* The raw file work of COUNT messages; its time in seconds. */
static double rawWork(const char* dir, int count, const char* body, char* buffer, size_t size) {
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
  return now() - start;
}

/* COUNT puts and then COUNT gets on the open queue; their time. */
static double mqWork(MQHCONN h, MQHOBJ o, int count, const char* body, char* buffer, size_t size) {
  MQLONG cc, rc, length;
  MQMD md;
  MQPMO pmo;
  MQGMO gmo;
  double start = now();
  for (int i = 0; i < count; ++i) {
    memset(&md, 0, sizeof md);
    memcpy(md.StrucId, MQMD_STRUC_ID, 4);
    md.Version = MQMD_VERSION_1;
    md.Expiry = MQEI_UNLIMITED;
    md.Persistence = MQPER_NOT_PERSISTENT;
    memset(&pmo, 0, sizeof pmo);
    memcpy(pmo.StrucId, MQPMO_STRUC_ID, 4);
    pmo.Version = MQPMO_VERSION_1;
    MQPUT(h, o, &md, &pmo, (MQLONG)size, (MQPTR)body, &cc, &rc);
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
  return now() - start;
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const char* dir = argv[1];
  const char* queue = strrchr(dir, '/') ? strrchr(dir, '/') + 1 : dir;
  int count = atoi(argv[2]);
  size_t size = (size_t)atoi(argv[3]);
  int rounds = atoi(argv[4]);
  if (count < 1 || rounds < 1 || rounds > 99) return 2;
  char* body = malloc(size + 1);
  char* buffer = malloc(size + 1);
  memset(body, 'x', size);

  MQHCONN h;
  MQLONG cc, rc;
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

  double ratios[99], rawTotal = 0, mqTotal = 0;
  printf("%d messages of %zu bytes, put then got, %d rounds\n", count, size, rounds);
  for (int r = 0; r < rounds; ++r) {
    double raw = rawWork(dir, count, body, buffer, size);
    double mq = mqWork(h, o, count, body, buffer, size);
    rawTotal += raw;
    mqTotal += mq;
    ratios[r] = mq / raw;
    printf("round %d: raw file work %8.0f messages/s, MQPUT + MQGET %8.0f messages/s, ratio %.2f\n", r + 1, count / raw,
           count / mq, ratios[r]);
  }
  MQCLOSE(h, &o, MQCO_NONE, &cc, &rc);
  MQDISC(&h, &cc, &rc);
  qsort(ratios, (size_t)rounds, sizeof ratios[0], compare);
  printf("raw file work : %8.0f messages/s\n", count * rounds / rawTotal);
  printf("MQPUT + MQGET : %8.0f messages/s\n", count * rounds / mqTotal);
  printf("ratio (time MQ / time raw), median of the rounds: %.2f\n", ratios[rounds / 2]);
  free(body);
  free(buffer);
  return 0;
}
