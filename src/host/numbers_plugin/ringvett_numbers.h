// The number plugin's interface, shared by the plugin and its loader: plain C, so that the
// door and the plugin need not agree on anything of C++.
#pragma once

#define RINGVETT_NUMBERS_ABI 4

#define RINGVETT_NUMBER_IMPOSSIBLE 0
#define RINGVETT_NUMBER_PREMIUM_RATE 1
#define RINGVETT_NUMBER_SHARED_COST 2
#define RINGVETT_NUMBER_NOT_VALID 3
#define RINGVETT_NUMBER_OTHER 4

#define RINGVETT_TEXT_NOT_VALID 0
#define RINGVETT_TEXT_FOREIGN 1
#define RINGVETT_TEXT_FIXED_LINE 2
#define RINGVETT_TEXT_MOBILE 3

#define RINGVETT_AREA_NO_NUMBER 0
#define RINGVETT_AREA_CODE 1
#define RINGVETT_AREA_OTHER_CODE 2
#define RINGVETT_AREA_NONE 3

// A number as ringvett_numbers_read reads it: NUL-terminated texts, empty when not read.
struct ringvett_number_reading {
  char e164[24];       // "+442079460958"
  int country_code;    // 44
  char national[40];   // digits: "02079460958"
  char abroad[48];     // digits, as dialled from the region: "0012125550147" from GB
  char area_code[24];  // digits, the trunk prefix in front: "020"; empty: no area
};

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
// The country calling code of `region`, 0 when the library knows none.
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_country_code(const char* region);
// `number` (digits, or an E.164 form with its +) read as a number of `region` into `out`, digits
// past a whole number dropped as ringvett_numbers_e164 drops them: 1, or 0 (and `out` all empty)
// when it cannot be read as a number.
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_read(const char* number, const char* region,
                                                  struct ringvett_number_reading* out);
// One of RINGVETT_AREA_*: the digits `entry` judged as an area code of `region` written with its
// trunk prefix; for RINGVETT_AREA_OTHER_CODE, the area code of numbers that begin with `entry`
// into `read` (NUL-terminated, at most `size` bytes with the NUL).
RINGVETT_NUMBERS_EXPORT int ringvett_numbers_area_code(const char* entry, const char* region,
                                                       char* read, int size);
}
