// The numbered errors: one fixed message per code, and report_error, which
// prints a message in the product's frame with a bell.
#include "loader/errors.h"

#include "console/output.h"

uint32_t error_address;

namespace {

// Indexed by the code; many codes have no text.
constexpr const char* error_messages[ERROR_CODE_COUNT] = {
    "",                                            // 0: no error
    "FILE NOT FOUND",                              // 1
    "CAN'T OPEN FILE",                             // 2
    "CAN'T CREATE FILE",                           // 3
    "ERROR WHILE WRITING TO FILE",                 // 4
    "CAN'T OPEN READ ONLY FILE FOR WRITE ACCESS",  // 5
    "ACCESS TO FILE DENIED",                       // 6
    "CAN'T CLOSE FILE",                            // 7
    "",                                            // 8
    "",                                            // 9
    "MISSING PARAMETER",                           // 10
    "BAD DIGIT ",                                  // 11
    "TOO MANY PARAMETERS",                         // 12
    "BAD COMMAND",                                 // 13
    "BAD SERIAL TRANSMISSION",                     // 14
    "BAD HEX RECORD! LOADING ABORTED",             // 15
    "INVALID OR CORRUPTED OBJECT FILE",            // 16
    "TARGET SYSTEM NOT CONNECTED",                 // 17
    "",                                            // 18
    "",                                            // 19
    "",                                            // 20
    "NO RAM AT ADDRESS: ",                         // 21
    "", "", "", "", "", "", "",                    // 22 to 28: further monitor refusals
    "FLASH DOES NOT VERIFY AFTER LOADING",         // 29
    "", "", "", "", "", "", "", "", "",            // 30 to 38
    "", "", "", "",                                // 39 to 42
};

}  // namespace

const char* error_message(ErrorCode code) {
  // A code past the table has no text rather than a stray one.
  if (code >= ERROR_CODE_COUNT) return "";
  return error_messages[code];
}

void report_error(ErrorCode code) {
  if (code == ERROR_NO_RAM_AT) {
    con_printf("++++ TARVIK-CONSOLE ERROR : %s %06lX\a\n", error_message(code),
               (unsigned long)error_address);
  } else {
    con_printf("++++ TARVIK_CONSOLE ERROR : %s \a\n", error_message(code));
  }
}

void report_missing_file(const char* path) {
  con_printf("\n++++ FILE: %s\n", path);
  report_error(1);
}

void errors_load_defaults() {
  last_error = 0;
  error_address = 0;
}
