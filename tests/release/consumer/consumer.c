/* A program outside the tree, built against an installed Dravenix: calls the
 * exports that need no network and checks their documented results. */
#include <dravenix.h>
#include <stdio.h>

/* Counts failed checks; any failure makes main return 1. */
static int failures;

/* Each mismatch is reported with its label and both values on stderr. */
static void expect(const char* what, long got, long want) {
  if (got != want) {
    fprintf(stderr, "consumer: %s gave %ld, expected %ld\n", what, got, want);
    ++failures;
  }
}

int main(void) {
  DiagHandle context = NULL;
  char address[16];
  expect("WinsockStart()", WinsockStart(), DRAVENIX_WINSOCK_STARTED);
  expect("WinsockClose()", WinsockClose(), DRAVENIX_OK);
  /* The second close, with no matching start, must report a socket error. */
  expect("WinsockClose() unbalanced", WinsockClose(), DRAVENIX_SOCKET_ERROR);
  expect("InitDiagnosis(&context)", InitDiagnosis(&context), 1);
  expect("CheckNameResolution(address)", CheckNameResolution("192.0.2.7", NULL), DRAVENIX_DIAG_NAME_IS_ADDRESS);
  expect("CheckNameResolution(name, bad address)", CheckNameResolution("printer", "10.1.2"),
         DRAVENIX_DIAG_BAD_ADDRESS);
  expect("CheckNameResolution(NULL)", CheckNameResolution(NULL, NULL), DRAVENIX_NULL_ARGUMENT);
  /* The diagnosis-not-done result is expected because no diagnosis has run yet; 16 bytes fit a
     dotted quad and its NUL. */
  expect("GetRecommendedIPSettings before a diagnosis", GetRecommendedIPSettings(address, context),
         DRAVENIX_DIAG_NOT_DONE);
  expect("QuitDiagnosis(context)", QuitDiagnosis(context), 1);
  if (failures) return 1;
  puts("consumer: ok");
  return 0;
}
