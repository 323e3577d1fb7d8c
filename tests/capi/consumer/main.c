/* A program outside the source tree that uses the installed library: with a port, a round trip
 * against the server there; without one, only that the library loads and answers. */
#include <corvane.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int RoundTrip(int32_t port) {
  ClientHandle client = CreateClient(NULL, port); /* NULL: 127.0.0.1 */
  char* value;
  NativeStringList list;
  int ok;

  if (client == NULL) return 0;
  NativeDelete(client, "colours");
  NativeStringSet(client, "greeting", "Hello World");
  value = NativeStringGet(client, "greeting");
  NativeListRightPush(client, "colours", "red");
  NativeListRightPush(client, "colours", "green");
  list = NativeListRange(client, "colours", 0, -1);
  DestroyClient(client); /* results stay valid */

  ok = value != NULL && strcmp(value, "Hello World") == 0 && list.Count == 2 &&
       strcmp(list.Items[0], "red") == 0 && strcmp(list.Items[1], "green") == 0;
  NativeFreeString(value);
  NativeFreeStringList(list);
  return ok;
}

int main(int argc, char** argv) {
  int ok;
  if (argc > 1) {
    ok = RoundTrip((int32_t)atoi(argv[1]));
  } else {
    ok = CreateClient("127.0.0.1", -1) == NULL && NativeGetBatchSize(NULL) == 0;
  }
  printf("consumer: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
