/* TYPER.COM: a flat .COM at 100h. The resident part ends at __resident_end. */
ENTRY(_start)
SECTIONS
{
  .text 0x100 : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) . = ALIGN(16); __bss_end = .; }
  .stacks (NOLOAD) : { . += 0x400; __tick_stack_top = .; . += 0x800; __stack_top = .; }
  __resident_end = .;
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
ASSERT(__stack_top <= 0xFFF0, "TYPER.COM does not fit")
