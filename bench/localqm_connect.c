/* MQCONN and MQDISC through libmqm_r.so, beside what the restart check of
 * each MQCONN reads (the system's boot id and the queue manager's .boot),
 * read the same way in the same run.
 *   localqm_connect ROOT COUNT
 * The queue manager is ROOT/QM1. */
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

static void readSmall(const char* path) {
  char buffer[256];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || read(fd, buffer, sizeof buffer) < 0 || close(fd) != 0) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(1);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* root = argv[1];
  int count = atoi(argv[2]);
  char boot[4096];
  snprintf(boot, sizeof boot, "%s/QM1/.boot", root);

  MQHCONN h;
  MQLONG cc, rc;
  char qm[48] = {0};
  /* The first connection writes .boot. */
  MQCONN(qm, &h, &cc, &rc);
  if (cc != MQCC_OK) {
    fprintf(stderr, "MQCONN failed: %d\n", (int)rc);
    return 1;
  }
  MQDISC(&h, &cc, &rc);

  double start = now();
  for (int i = 0; i < count; ++i) {
    readSmall("/proc/sys/kernel/random/boot_id");
    readSmall(boot);
  }
  double reads = now() - start;

  start = now();
  for (int i = 0; i < count; ++i) {
    MQCONN(qm, &h, &cc, &rc);
    if (cc != MQCC_OK) {
      fprintf(stderr, "MQCONN failed: %d\n", (int)rc);
      return 1;
    }
    MQDISC(&h, &cc, &rc);
  }
  double calls = now() - start;
  printf("MQCONN+MQDISC: %.1f us each; the restart check's two reads: %.1f us (%.0f%% of it)\n",
         calls / count * 1e6, reads / count * 1e6, 100.0 * reads / calls);
  return 0;
}
