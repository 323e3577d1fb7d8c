// Compiled as strict C++ in each standard: the public header must be clean there.
#include <corvane.h>
