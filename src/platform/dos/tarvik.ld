/* TARVIK.EXE: an MZ executable whose code, data, bss and both stacks lie
   in one 64 KB segment, linked at offset 0 of it (real_mode.h). The header
   is written here: no relocations (the start-up code loads the segment
   registers from CS), CS:IP and SS:SP relative to the load segment, and
   exactly as much memory beyond the image as the bss and the stacks take,
   so that DOS keeps the rest for others. The link fails when it all does
   not fit in the segment. */
ENTRY(_start)

HEADER_SIZE = 0x20;
STACK_SIZE = 0x1000;
INTERRUPT_STACK_SIZE = 0x800;

SECTIONS
{
  .header 0x100000 : AT(0)
  {
    SHORT(0x5A4D)                            /* "MZ" */
    SHORT(__file_size % 512)                 /* bytes in the last page */
    SHORT((__file_size + 511) / 512)         /* pages */
    SHORT(0)                                 /* relocations */
    SHORT(HEADER_SIZE / 16)                  /* header paragraphs */
    SHORT(__extra_paragraphs)                /* memory beyond the image: least */
    SHORT(__extra_paragraphs)                /* and most */
    SHORT(0)                                 /* SS */
    SHORT(__stack_top)                       /* SP */
    SHORT(0)                                 /* checksum */
    SHORT(_start)                            /* IP */
    SHORT(0)                                 /* CS */
    SHORT(0x1C)                              /* relocation table */
    SHORT(0)                                 /* overlay */
    . = HEADER_SIZE;
  }

  .text 0 : AT(HEADER_SIZE)
  {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array :
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss (NOLOAD) :
  {
    . = ALIGN(16);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  .stacks (NOLOAD) :
  {
    . += INTERRUPT_STACK_SIZE;
    __interrupt_stack_top = .;
    . += STACK_SIZE;
    __stack_top = .;
  }

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.*) }
}

__file_size = HEADER_SIZE + __image_end;
__extra_paragraphs = (__stack_top + 15) / 16 - __image_end / 16;

ASSERT(__stack_top <= 0xFFF0, "TARVIK.EXE: code, data, bss and stacks do not fit in one 64 KB segment")
