// UTF-8 decoding, differentially against ICU's own converter: any bytes decode to well-formed
// UTF-8 holding the same characters, one U+FFFD for each maximal ill-formed subpart; bytes that
// were well-formed come back unchanged.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/text.h"
#include "tests/fuzz/fuzz_input.h"

namespace corvane::fuzz {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// ICU's UTF-8 converter with its default substitution, then back to UTF-8.
std::string DecodeWithConverter(std::string_view bytes) {
  static std::unique_ptr<UConverter, ConverterCloser> converter = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> c(ucnv_open("UTF-8", &status));
    FUZZ_CHECK(U_SUCCESS(status));
    return c;
  }();
  ucnv_reset(converter.get());
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> units(bytes.size() + 1);
  int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                 bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  FUZZ_CHECK(U_SUCCESS(status));
  std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
  int32_t written = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units.data(), length,
              &status);
  FUZZ_CHECK(U_SUCCESS(status));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string decoded = text::DecodeUtf8(bytes);
  FUZZ_CHECK(text::IsWellFormedUtf8(decoded));
  FUZZ_CHECK(decoded == fuzz::DecodeWithConverter(bytes));
  FUZZ_CHECK(text::IsWellFormedUtf8(bytes) == (decoded == bytes));

  // Appending decodes the same way after any text already there.
  std::string appended = "prefix";
  text::AppendDecodedUtf8(appended, bytes);
  FUZZ_CHECK(appended == "prefix" + decoded);
  return 0;
}
