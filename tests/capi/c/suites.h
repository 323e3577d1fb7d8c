/* The C test functions; each runs its checks and counts failures through check.h. */
#ifndef CORVANE_TESTS_CAPI_SUITES_H
#define CORVANE_TESTS_CAPI_SUITES_H

void TestWireCases(void);
void TestNeutralResults(void);
void TestCreateAndDestroy(void);
void TestResultsOutliveClient(void);
void TestLargeReplyComesBackWhole(void);
void TestNativeTextsAreExactBlocks(void);
void TestBooleanRegister(void);
void TestFailuresGiveNeutralResults(void);
void TestPipelineBatchOfThree(void);
void TestPipelineFlush(void);
void TestPipelineSwitchOff(void);
void TestPipelineLoweredBatchSize(void);
void TestPipelineQueuedAnswers(void);
void TestPipelineRefusalLeavesQueue(void);
void TestPipelineBatchSizeOne(void);
void TestRoundTripStrings(void);
void TestRoundTripLists(void);
void TestRoundTripHashes(void);
void TestRoundTripAuthentication(void);
void TestRoundTripPipelining(void);
void TestCancelledCalls(void);
void TestCancelledResolution(void);
void TestRoundTripWordlessLines(void);

#endif
