/* The entry points' results rendered as text: booleans and integers as numbers, texts quoted
 * with \r and \n spelt out, (null) for NULL, lists as ["a","b"], dictionaries as {"f":"v"}. */
#ifndef CORVANE_TESTS_CAPI_SHOW_H
#define CORVANE_TESTS_CAPI_SHOW_H

#include <corvane.h>

#include "check.h"

void ShowBool(Shown* out, uint8_t value);
void ShowInt(Shown* out, int32_t value);
/* The Show functions for native results release them. */
void ShowText(Shown* out, char* text);
void ShowList(Shown* out, NativeStringList list);
void ShowDictionary(Shown* out, NativeDictionary dictionary);

#endif
