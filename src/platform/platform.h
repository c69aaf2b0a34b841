// The one interface the program calls: the services of the PC it was written
// for. On DOS each operation is one port instruction or one BIOS or DOS
// interrupt call; here a modelled PC stands behind them (src/platform/model).
//
// Nothing outside src/platform includes a host header: the program sees
// only this file and the standard C library.
#ifndef TARVIK_PLATFORM_PLATFORM_H
#define TARVIK_PLATFORM_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// ---- Ports and interrupts -------------------------------------------------

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
void disable_interrupts();  // CLI
void enable_interrupts();   // STI

// An interrupt handler. It runs like a real interrupt routine: when the
// modelled PC delivers an interrupt it calls the handler at the next
// platform call made with interrupts enabled.
typedef void (*InterruptHandler)();

// The program took a byte from its own receive ring: it has work that the
// machine cannot see, so its next polls are not taken for idleness (a
// backlog of bytes that draw nothing would otherwise wait a tick every few
// bytes). Nothing on DOS, where the program simply runs on.
void note_work();

// ---- DOS (INT 21h) ----------------------------------------------------------

InterruptHandler get_vector(uint8_t number);                 // function 35h
void set_vector(uint8_t number, InterruptHandler handler);   // function 25h

// Function 4300h: 1 and the attribute word when the name exists, else 0.
uint8_t file_attributes(const char* name, uint16_t* attributes);

// Buffered file streams in the DOS conventions. Modes are those of fopen:
// "r", "w" (text: CR LF reads as LF, Ctrl-Z ends the file, LF writes as
// CR LF) and "rb", "wb" (binary, untouched). A name that does not exist as
// given is matched against the directory without regard to case.
struct DosFile;
DosFile* dos_open(const char* name, const char* mode);  // 0 on failure
int dos_getc(DosFile* file);                            // -1 at the end or on error
int dos_ungetc(int c, DosFile* file);                   // -1 on failure
char* dos_gets(char* buffer, int size, DosFile* file);  // fgets
size_t dos_write(const void* data, size_t count, DosFile* file);
int dos_close(DosFile* file);                           // 0 on success

// The standard output stream (what DOS writes to CON): teletype output on
// the text screen, bypassing the program's screen emulator.
void dos_write_stdout(const char* text, size_t count);

// Console line input: one line typed at the keyboard, echoed at the cursor
// with backspace editing, the line end not included. At most size - 1
// characters and a terminating zero. Returns the number of characters.
// The dialogs read their names through the program's own line input
// (con_read_line) instead, so that keys typed ahead of a prompt reach it in
// order.
size_t dos_read_line(char* buffer, size_t size);

const char* dos_getenv(const char* name);  // 0 when not set
[[noreturn]] void dos_exit(int status);    // files are flushed and closed

// Longest path the host can name, terminator included. The program sizes
// the buffers that hold paths (program_dir, the joined command line, the
// paths of BOOT and FLASH) from it. On DOS a full path is at most 80
// characters and the command line at most 126: 256 holds both joined.
#if defined(TARVIK_DOS)
constexpr uint16_t PLATFORM_PATH_SIZE = 256;
#else
constexpr uint16_t PLATFORM_PATH_SIZE = 1024;
#endif

// ---- BIOS -------------------------------------------------------------------

// The COM base-port table at 0x40:0 (index 0 to 3 for COM1 to COM4; 0 means
// the port is not installed).
uint16_t bios_com_base(uint8_t index);

// Video services, INT 10h.
struct VideoMode {
  uint8_t mode;
  uint8_t columns;
  uint8_t page;
};
void video_set_mode(uint8_t mode);                                   // 00h
void video_set_cursor_shape(uint8_t start_line, uint8_t end_line);   // 01h
void video_set_cursor(uint8_t page, uint8_t row, uint8_t column);    // 02h
void video_get_cursor(uint8_t page, uint8_t* row, uint8_t* column,   // 03h
                      uint8_t* start_line, uint8_t* end_line);
void video_scroll_up(uint8_t lines, uint8_t fill_attribute,          // 06h
                     uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void video_scroll_down(uint8_t lines, uint8_t fill_attribute,        // 07h
                       uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void video_write_char(uint8_t page, uint8_t character,               // 09h
                      uint8_t attribute, uint16_t count);
void video_teletype(uint8_t character, uint8_t page, uint8_t colour); // 0Eh
VideoMode video_get_mode();                                          // 0Fh
// 11h/30h: the number of rows - 1; the preset comes back where the service
// does not exist.
uint8_t video_font_rows(uint8_t preset_last_row);

// Keyboard services, INT 16h. A keystroke has the scan code in the high
// byte and the character code in the low byte; the all-zero keystroke
// (Ctrl-Break) reads as 0xFFFF.
uint16_t bios_key_read();                    // 00h: waits for a keystroke
uint8_t bios_key_status(uint16_t* keystroke); // 01h: 1 when one waits (it stays)
uint8_t bios_key_shift_flags();              // 02h: bit 2 Ctrl, bit 4 Scroll Lock

// Time of day, INT 1Ah function 00h: ticks since midnight, 1193182 / 65536
// per second.
uint32_t bios_ticks();

#endif
