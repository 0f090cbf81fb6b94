// The number plugin's interface, shared by the plugin and its loader: plain C, so that the
// door and the plugin need not agree on anything of C++.
#pragma once

#define RINGVETT_NUMBERS_ABI 3

#define RINGVETT_NUMBER_IMPOSSIBLE 0
#define RINGVETT_NUMBER_PREMIUM_RATE 1
#define RINGVETT_NUMBER_SHARED_COST 2
#define RINGVETT_NUMBER_NOT_VALID 3
#define RINGVETT_NUMBER_OTHER 4

#define RINGVETT_TEXT_NOT_VALID 0
#define RINGVETT_TEXT_FOREIGN 1
#define RINGVETT_TEXT_FIXED_LINE 2
#define RINGVETT_TEXT_MOBILE 3

// The plugin is built with hidden symbols; only these are its interface.
#define RINGVETT_NUMBERS_EXPORT __attribute__((visibility("default")))

extern "C" {
// RINGVETT_NUMBERS_ABI of the plugin: a loader refuses a plugin of another.
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_abi();
// 1 when the library knows the ISO 3166 region (capitals), else 0.
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_knows_region(const char* region);
// One of RINGVETT_NUMBER_*: `digits` read as a number of `region`.
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_classify(const char* digits, const char* region);
// `digits` read as a number of `region` in E.164 form into `out` (NUL-terminated, at most
// `size` bytes with the NUL), digits past a whole number dropped: its length, or 0 when it
// cannot be read as a number (or does not fit).
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_e164(const char* digits, const char* region, char* out,
                                                  int size);
// One of RINGVETT_TEXT_*: `number` (digits, or an E.164 form with its +) read as a number of
// `region`, as the address of a text message sent from there: not valid; valid but of another
// region; a fixed line only; else (mobile, fixed line or mobile, and the other valid types).
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_text(const char* number, const char* region);
}
