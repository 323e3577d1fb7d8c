/*
 * Replaces ill-formed UTF-8 in a non-ASCII argument with a decoded copy that the Text owns.
 */
#include "capi/frame.h"

namespace corvane::capi {

void Text::CheckUtf8() {
  if (!text::IsWellFormedUtf8(view_)) {
    decoded_ = text::DecodeUtf8(view_);
    view_ = decoded_;
  }
}

}  // namespace corvane::capi
