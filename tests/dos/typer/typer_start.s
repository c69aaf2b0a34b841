# TYPER.COM's start-up and its timer entry (a .COM: CS = DS = ES = SS =
# the PSP, code at 100h).
        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        movl    $__stack_top, %esp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        xorl    %ebp, %ebp
        calll   typer_main
        movw    $0x4C01, %ax
        int     $0x21

# INT 08h, the timer's interrupt: first the BIOS's own handler (the tick
# count, INT 1Ch and the end of interrupt), then the step of the typing,
# with interrupts enabled, on the tool's own segment and stack: the serial
# line's interrupt is served while the tool reads the screen.
        .globl  tick_entry
tick_entry:
        pushfw
        lcall   *%cs:old_tick
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cmpw    $0, tick_busy
        jne     1f
        incw    tick_busy
        movw    %ss, saved_ss
        movl    %esp, saved_esp
        movw    %ax, %ss
        movl    $__tick_stack_top, %esp
        cld
        sti
        calll   typer_tick
        cli
        movw    saved_ss, %ss
        movl    saved_esp, %esp
        decw    tick_busy
1:      popw    %fs
        popw    %es
        popw    %ds
        popal
        iret

        .globl  old_tick
        .data
        .p2align 2
old_tick:
        .long   0
saved_esp:
        .long   0
saved_ss:
        .word   0
tick_busy:
        .word   0

        .section .note.GNU-stack, "", @progbits
