/* Runs the C tests of the C interface: all of them, or those named on the command line. */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "suites.h"

typedef struct {
  const char* name;
  void (*run)(void);
} Test;

static const Test kTests[] = {
    {"WireCases", TestWireCases},
    {"NeutralResults", TestNeutralResults},
    {"CreateAndDestroy", TestCreateAndDestroy},
    {"FailuresGiveNeutralResults", TestFailuresGiveNeutralResults},
    {"ResultsOutliveClient", TestResultsOutliveClient},
    {"LargeReplyComesBackWhole", TestLargeReplyComesBackWhole},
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
    {"RoundTripWordlessLines", TestRoundTripWordlessLines},
};

static int Selected(const char* name, int argc, char** argv) {
  int i;
  if (argc < 2) return 1;
  for (i = 1; i < argc; ++i) {
    if (strcmp(argv[i], name) == 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  size_t i;
  int passed = 0, failed = 0, before;
  for (i = 0; i < sizeof kTests / sizeof kTests[0]; ++i) {
    if (!Selected(kTests[i].name, argc, argv)) continue;
    before = CheckFailures();
    kTests[i].run();
    if (CheckFailures() == before) {
      ++passed;
      printf("[ passed ] %s\n", kTests[i].name);
    } else {
      ++failed;
      printf("[ FAILED ] %s\n", kTests[i].name);
    }
    fflush(stdout);
  }
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
