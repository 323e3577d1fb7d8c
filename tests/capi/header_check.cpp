// Compiled as strict C++: the public header must be clean there.
#include <corvane.h>
