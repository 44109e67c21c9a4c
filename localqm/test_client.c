/* An MQ application in C that uses only the calls libmqm_r.so exports and
 * the newest structure versions (MQOD 4, MQPMO 3, MQGMO 4, MQCNO): what
 * any MQ program does, run against the local queue manager.
 *
 *   test_client QUEUE          the whole run; prints "ok" and exits 0
 *   test_client QUEUE -put B   puts one message with body B and ends
 *
 * The queue manager is the default one; the queue must exist and be empty.
 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mqi/mqi.h"

/* Used to run this same program again from a forked child. */
static const char* g_program;
static const char* g_queue;
/* CHECK increments this counter; main exits with 1 when it is not zero. */
static int g_failures;

/* A failed check prints and counts but does not stop the run, so later steps still execute against
   whatever state the failure left. */
#define CHECK(cond, ...)                      \
  do {                                        \
    if (!(cond)) {                            \
      fprintf(stderr, "test_client: ");       \
      fprintf(stderr, __VA_ARGS__);           \
      fprintf(stderr, " (line %d)\n", __LINE__); \
      ++g_failures;                           \
    }                                         \
  } while (0)

/* StrucId fields are four characters with no terminator, so exactly four bytes are copied. */
static void setId(MQCHAR* field, const char* id) { memcpy(field, id, 4); }

static MQOD newOd(void) {
  MQOD od;
  memset(&od, 0, sizeof od);
  setId(od.StrucId, MQOD_STRUC_ID);
  od.Version = MQOD_VERSION_4;
  od.ObjectType = MQOT_Q;
  /* The copy takes at most 47 bytes, so the zero that memset left in the last byte always stays. */
  strncpy(od.ObjectName, g_queue, sizeof od.ObjectName - 1);
  return od;
}

static MQMD newMd(void) {
  MQMD md;
  memset(&md, 0, sizeof md);
  setId(md.StrucId, MQMD_STRUC_ID);
  md.Version = MQMD_VERSION_2;
  md.MsgType = MQMT_DATAGRAM;
  md.Expiry = MQEI_UNLIMITED;
  md.Encoding = MQENC_NATIVE;
  memcpy(md.Format, "MQSTR   ", 8);
  md.Priority = MQPRI_PRIORITY_AS_Q_DEF;
  md.Persistence = MQPER_PERSISTENCE_AS_Q_DEF;
  md.MsgSeqNumber = 1;
  md.OriginalLength = MQOL_UNDEFINED;
  return md;
}

static MQPMO newPmo(MQLONG options) {
  MQPMO pmo;
  memset(&pmo, 0, sizeof pmo);
  setId(pmo.StrucId, MQPMO_STRUC_ID);
  pmo.Version = MQPMO_VERSION_3;
  pmo.Options = options;
  pmo.Timeout = -1;
  return pmo;
}

static MQGMO newGmo(MQLONG options, MQLONG wait, MQLONG match) {
  MQGMO gmo;
  memset(&gmo, 0, sizeof gmo);
  setId(gmo.StrucId, MQGMO_STRUC_ID);
  gmo.Version = MQGMO_VERSION_4;
  gmo.Options = options;
  gmo.WaitInterval = wait;
  gmo.MatchOptions = match;
  return gmo;
}

static MQHCONN connectShared(void) {
  MQCNO cno;
  memset(&cno, 0, sizeof cno);
  setId(cno.StrucId, MQCNO_STRUC_ID);
  cno.Version = MQCNO_VERSION_1;
  cno.Options = MQCNO_HANDLE_SHARE_BLOCK;
  char name[48];
  memset(name, 0, sizeof name);
  /* If MQCONNX fails without setting a handle, the caller gets MQHC_UNUSABLE_HCONN back. */
  MQHCONN h = MQHC_UNUSABLE_HCONN;
  MQLONG cc, rc;
  MQCONNX(name, &cno, &h, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQCONNX: %d %d", (int)cc, (int)rc);
  return h;
}

static MQHOBJ openQueue(MQHCONN h, MQLONG options) {
  MQOD od = newOd();
  MQHOBJ o = MQHO_UNUSABLE_HOBJ;
  MQLONG cc, rc;
  MQOPEN(h, &od, options, &o, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQOPEN %s: %d %d", g_queue, (int)cc, (int)rc);
  /* Checks that the queue manager filled in ResolvedQName, an output field of this MQOD version,
     and did not leave it zeroed. */
  CHECK(strncmp(od.ResolvedQName, g_queue, strlen(g_queue)) == 0, "MQOPEN gives no ResolvedQName");
  return o;
}

static MQLONG put(MQHCONN h, MQHOBJ o, const char* body, MQLONG options, MQMD* md) {
  MQMD own = newMd();
  MQPMO pmo = newPmo(options);
  MQLONG cc, rc;
  /* With no descriptor passed in, a fresh default one is used and dropped after the put. */
  MQPUT(h, o, md ? md : &own, &pmo, (MQLONG)strlen(body), (void*)body, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQPUT: %d %d", (int)cc, (int)rc);
  return rc;
}

/* Gets into `body` (NUL-terminated); returns the reason. */
static MQLONG get(MQHCONN h, MQHOBJ o, MQLONG options, MQLONG wait, MQLONG match, MQMD* md, char* body,
                  size_t size) {
  MQMD own = newMd();
  MQGMO gmo = newGmo(options, wait, match);
  MQLONG length = -1, cc, rc;
  /* One byte is held back so that the terminator always fits: a 64-byte buffer takes at most 63
     bytes of message. */
  MQGET(h, o, md ? md : &own, &gmo, (MQLONG)(size - 1), body, &length, &cc, &rc);
  /* The body is terminated at the returned length only after a successful get whose length fits. A
     failed get, or one reporting a length that does not fit, leaves an empty string. */
  body[cc == MQCC_OK && length >= 0 && (size_t)length < size ? (size_t)length : 0] = '\0';
  /* On success the queue manager must report the same length in ReturnedLength as in DataLength. */
  if (cc == MQCC_OK) CHECK(gmo.ReturnedLength == length, "MQGET ReturnedLength %d", (int)gmo.ReturnedLength);
  return rc;
}

static MQLONG depth(MQHCONN h, MQHOBJ o) {
  MQLONG selector = MQIA_CURRENT_Q_DEPTH, value = -1, cc, rc;
  /* Asks for one integer attribute and no character attributes. If the inquiry fails, value keeps
     -1, which no depth check accepts. */
  MQINQ(h, o, 1, &selector, 1, &value, 0, NULL, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQINQ: %d %d", (int)cc, (int)rc);
  return value;
}

/* Two threads on one shared connection. */
struct Worker {
  MQHCONN h;
  MQHOBJ o;
  char tag;
  int count;
};

/* Each putter puts 100 messages with bodies from tag+"000" to tag+"099", outside syncpoint, so
   they are visible at once. */
static void* putter(void* arg) {
  struct Worker* w = arg;
  for (int i = 0; i < 100; ++i) {
    char body[32];
    snprintf(body, sizeof body, "%c%03d", w->tag, i);
    put(w->h, w->o, body, MQPMO_NO_SYNCPOINT, NULL);
  }
  return NULL;
}

static void* getter(void* arg) {
  struct Worker* w = arg;
  char body[64];
  while (get(w->h, w->o, MQGMO_NO_SYNCPOINT, 0, MQMO_NONE, NULL, body, sizeof body) == MQRC_NONE) ++w->count;
  return NULL;
}

/* Both putters must be joined before the depth check, and 2 × 100 puts must give 200. The two
   getters together must then take exactly 200, so that no message is lost or delivered twice
   across threads sharing one connection. */
static void twoThreads(MQHCONN h, MQHOBJ o) {
  struct Worker a = {h, o, 'A', 0}, b = {h, o, 'B', 0};
  pthread_t ta, tb;
  pthread_create(&ta, NULL, putter, &a);
  pthread_create(&tb, NULL, putter, &b);
  pthread_join(ta, NULL);
  pthread_join(tb, NULL);
  CHECK(depth(h, o) == 200, "two putting threads leave %d messages", (int)depth(h, o));
  pthread_create(&ta, NULL, getter, &a);
  pthread_create(&tb, NULL, getter, &b);
  pthread_join(ta, NULL);
  pthread_join(tb, NULL);
  CHECK(a.count + b.count == 200, "two getting threads got %d messages", a.count + b.count);
}

static void browse(MQHCONN h, MQHOBJ o) {
  const char* bodies[] = {"first", "second", "third"};
  /* Three puts in order; browsing must return them first to last. */
  for (int i = 0; i < 3; ++i) put(h, o, bodies[i], 0, NULL);
  char body[64];
  MQLONG rc = get(h, o, MQGMO_BROWSE_FIRST, 0, MQMO_NONE, NULL, body, sizeof body);
  CHECK(rc == MQRC_NONE && strcmp(body, "first") == 0, "BROWSE_FIRST: %d '%s'", (int)rc, body);
  for (int i = 1; i < 3; ++i) {
    rc = get(h, o, MQGMO_BROWSE_NEXT, 0, MQMO_NONE, NULL, body, sizeof body);
    CHECK(rc == MQRC_NONE && strcmp(body, bodies[i]) == 0, "BROWSE_NEXT: %d '%s'", (int)rc, body);
  }
  rc = get(h, o, MQGMO_BROWSE_NEXT, 0, MQMO_NONE, NULL, body, sizeof body);
  CHECK(rc == MQRC_NO_MSG_AVAILABLE, "BROWSE_NEXT past the end: %d", (int)rc);
  CHECK(depth(h, o) == 3, "browsing removed messages");
  /* Three destructive gets empty the queue so that the next test starts empty. */
  for (int i = 0; i < 3; ++i) get(h, o, 0, 0, MQMO_NONE, NULL, body, sizeof body);
}

static void matchCorrelId(MQHCONN h, MQHOBJ o) {
  for (int i = 0; i < 3; ++i) {
    MQMD md = newMd();
    /* The three messages get CorrelIds filled with 'a', 'b' and 'c'. MQPMO_NEW_MSG_ID gives each
       one its own MsgId. */
    memset(md.CorrelId, 'a' + i, sizeof md.CorrelId);
    char body[16];
    snprintf(body, sizeof body, "correl %d", i);
    put(h, o, body, MQPMO_NEW_MSG_ID, &md);
  }
  MQMD want = newMd();
  memset(want.CorrelId, 'b', sizeof want.CorrelId);
  memset(want.MsgId, 'x', sizeof want.MsgId); /* not matched: MatchOptions names CorrelId only */
  char body[64];
  /* CorrelId 'b' belongs to i = 1, so the match must skip the first message and return "correl 1". */
  MQLONG rc = get(h, o, 0, 0, MQMO_MATCH_CORREL_ID, &want, body, sizeof body);
  CHECK(rc == MQRC_NONE && strcmp(body, "correl 1") == 0, "match by CorrelId: %d '%s'", (int)rc, body);
  /* Removes the two messages the match left behind. */
  for (int i = 0; i < 2; ++i) get(h, o, 0, 0, MQMO_NONE, NULL, body, sizeof body);
}

static void waitForAnotherProcess(MQHCONN h, MQHOBJ o) {
  pid_t child = fork();
  if (child == 0) {
    /* The child sleeps 200 ms, so the parent is usually already blocked in MQGET when the message
       arrives. */
    usleep(200 * 1000);
    /* The child runs this program in -put mode, which makes its own connection and puts one
       message. 127 is the exit code if the exec fails. */
    execl(g_program, g_program, g_queue, "-put", "from another process", (char*)NULL);
    _exit(127);
  }
  char body[64];
  /* Waits up to 20000 ms for the other process's message. */
  MQLONG rc = get(h, o, MQGMO_WAIT, 20000, MQMO_NONE, NULL, body, sizeof body);
  CHECK(rc == MQRC_NONE && strcmp(body, "from another process") == 0, "wait: %d '%s'", (int)rc, body);
  int status = 0;
  waitpid(child, &status, 0);
  /* The -put run exits 0 only if none of its checks failed. */
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the putting process failed");
}

static void syncpointPut(MQHCONN h, MQHOBJ o) {
  /* A second connection stands for another application. It must not see a put that is not yet
     committed. */
  MQHCONN other = connectShared();
  MQHOBJ oo = openQueue(other, MQOO_INPUT_SHARED);
  put(h, o, "under syncpoint", MQPMO_SYNCPOINT, NULL);
  char body[64];
  MQLONG rc = get(other, oo, 0, 0, MQMO_NONE, NULL, body, sizeof body);
  CHECK(rc == MQRC_NO_MSG_AVAILABLE, "an uncommitted put is seen: %d", (int)rc);
  MQLONG cc;
  /* Committing on h makes the put visible to the other connection. */
  MQCMIT(h, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQCMIT: %d", (int)rc);
  rc = get(other, oo, 0, 0, MQMO_NONE, NULL, body, sizeof body);
  CHECK(rc == MQRC_NONE && strcmp(body, "under syncpoint") == 0, "after MQCMIT: %d '%s'", (int)rc, body);
  /* Only the second connection is closed here; h and o stay open for main. */
  MQCLOSE(other, &oo, MQCO_NONE, &cc, &rc);
  MQDISC(&other, &cc, &rc);
}

int main(int argc, char** argv) {
  /* Kept so that waitForAnotherProcess can run this program again. */
  g_program = argv[0];
  if (argc < 2) {
    fprintf(stderr, "usage: test_client QUEUE [-put BODY]\n");
    return 2;
  }
  g_queue = argv[1];
  MQHCONN h = connectShared();
  /* Input, output, browse and inquire cover every helper's needs on the one handle. */
  MQHOBJ o = openQueue(h, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_BROWSE | MQOO_INQUIRE);
  /* Exactly four arguments with -put runs the single-put mode that waitForAnotherProcess starts in
     a child. */
  if (argc == 4 && strcmp(argv[2], "-put") == 0) {
    put(h, o, argv[3], MQPMO_NO_SYNCPOINT, NULL);
  } else {
    /* Each test leaves the queue empty for the next one, and the final depth check confirms this. */
    twoThreads(h, o);
    browse(h, o);
    matchCorrelId(h, o);
    waitForAnotherProcess(h, o);
    syncpointPut(h, o);
    CHECK(depth(h, o) == 0, "messages left: %d", (int)depth(h, o));
  }
  MQLONG cc, rc;
  MQCLOSE(h, &o, MQCO_NONE, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQCLOSE: %d", (int)rc);
  MQDISC(&h, &cc, &rc);
  CHECK(cc == MQCC_OK, "MQDISC: %d", (int)rc);
  if (g_failures) return 1;
  /* The -put run prints nothing, so "ok" comes only from the full run. */
  if (argc < 4) printf("ok\n");
  return 0;
}
