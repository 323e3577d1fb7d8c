/* Runs the C tests of the C interface: all of them, or those named on the command line. */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "suites.h"

typedef struct {
  const char* name;
  void (*run)(void);
} Test;

/* A new test needs a row here to run; rows run in this order, whatever the order of the names on
   the command line. */
static const Test kTests[] = {
    {"WireCases", TestWireCases},
    {"NeutralResults", TestNeutralResults},
    {"CreateAndDestroy", TestCreateAndDestroy},
    {"FailuresGiveNeutralResults", TestFailuresGiveNeutralResults},
    {"ResultsOutliveClient", TestResultsOutliveClient},
    {"LargeReplyComesBackWhole", TestLargeReplyComesBackWhole},
    {"NativeTextsAreExactBlocks", TestNativeTextsAreExactBlocks},
    {"BooleanRegister", TestBooleanRegister},
    {"PipelineBatchOfThree", TestPipelineBatchOfThree},
    {"PipelineFlush", TestPipelineFlush},
    {"PipelineSwitchOff", TestPipelineSwitchOff},
    {"PipelineLoweredBatchSize", TestPipelineLoweredBatchSize},
    {"PipelineQueuedAnswers", TestPipelineQueuedAnswers},
    {"PipelineRefusalLeavesQueue", TestPipelineRefusalLeavesQueue},
    {"PipelineBatchSizeOne", TestPipelineBatchSizeOne},
    {"RoundTripStrings", TestRoundTripStrings},
    {"RoundTripLists", TestRoundTripLists},
    {"RoundTripHashes", TestRoundTripHashes},
    {"RoundTripAuthentication", TestRoundTripAuthentication},
    {"RoundTripPipelining", TestRoundTripPipelining},
    {"CancelledCalls", TestCancelledCalls},
    {"RoundTripWordlessLines", TestRoundTripWordlessLines},
};

/* Run only when named: they change the process for good. */
static const Test kAlone[] = {
    {"CancelledResolution", TestCancelledResolution},
};

static int passed, failed, skipped;

/* The check counters run on across tests, so a test's own outcome is the difference between before
   and after. Failures are looked at first: a test that both fails a check and skips counts as
   failed. */
static void Run(const Test* test) {
  const int failuresBefore = CheckFailures(), skipsBefore = CheckSkips();
  test->run();
  if (CheckFailures() != failuresBefore) {
    ++failed;
    printf("[ FAILED ] %s\n", test->name);
  } else if (CheckSkips() != skipsBefore) {
    ++skipped;
    printf("[ skipped ] %s\n", test->name);
  } else {
    ++passed;
    printf("[ passed ] %s\n", test->name);
  }
  /* Keeps the lines so far visible if a later test crashes the process. */
  fflush(stdout);
}

/* Exact, case-sensitive match; the search starts at 1 because argv[0] is the program. */
static int Named(const char* name, int argc, char** argv) {
  int i;
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], name) == 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  size_t i;
  for (i = 0; i < sizeof kTests / sizeof kTests[0]; ++i) {
    if (argc < 2 || Named(kTests[i].name, argc, argv)) Run(&kTests[i]);
  }
  for (i = 0; i < sizeof kAlone / sizeof kAlone[0]; ++i) {
    /* No argc test here, so a run without names leaves these out. They come after the table above,
       where their lasting change can't disturb its tests. */
    if (Named(kAlone[i].name, argc, argv)) Run(&kAlone[i]);
  }
  printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  /* Only a run in which nothing passed or failed reports a skip: 0 passed, 0 failed, 1 skipped
     gives 77, while 1 passed, 1 skipped gives 0. */
  if (failed == 0 && passed == 0 && skipped > 0) return 77; /* ctest's skip */
  /* Needing at least one pass makes a run whose names match no test end with 1 instead of looking
     like success. */
  return failed == 0 && passed > 0 ? 0 : 1;
}
