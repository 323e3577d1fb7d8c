/* Compiled as strict C99: the public header must be clean there. */
#include <corvane.h>
