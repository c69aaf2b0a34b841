# The start-up and the interrupt entries of the DOS program: real mode,
# 386 instructions, one segment for code, data and stacks (real_mode.h).

        .code16

# DOS enters an .EXE with DS = ES = its PSP and CS:IP, SS:SP from the
# header (both segments the program's). Every segment register is set to
# the program's segment, the 32-bit stack pointer to the top of the stack
# (the compiled code addresses through all of ESP), the bss is cleared
# (DOS does not), the static constructors run, and then the C++ entry,
# which never returns.
        .section .text.start, "ax"
        .globl  _start
_start:
        movw    %ds, %bx
        movw    %cs, %ax
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, psp_segment
        xorl    %ebp, %ebp
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     1b
2:      calll   dos_start
        hlt

# The interrupt entries: one per vector the program can hold, each naming
# its slot in vector_handlers (vectors.cpp). The interrupted code may be
# anyone's: DOS, the BIOS, another resident program, or this program. The
# entry keeps all 32 bits of every register and the segment registers,
# sets DS and ES to the program's segment and, unless a handler of the
# program is already running (its own stack is then in use), switches to
# the interrupt stack, as the interrupted SS may be DOS's or the BIOS's.
# The handler sends the end of interrupt to the 8259 itself and may enable
# interrupts; the entry disables them again before it returns with IRET.
        .macro  vector_entry index
        .globl  vector_entry_\index
vector_entry_\index:
        pushw   $(\index * 4)
        jmp     vector_common
        .endm

        .text
        vector_entry 0
        vector_entry 1
        vector_entry 2
        vector_entry 3

vector_common:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %sp, %bp
        movw    40(%bp), %si            # the slot, pushed by the entry
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cmpw    $0, interrupt_depth
        jne     1f
        movw    %ss, interrupt_saved_ss
        movl    %esp, interrupt_saved_esp
        movw    %ax, %ss
        movl    $__interrupt_stack_top, %esp
1:      incw    interrupt_depth
        cld
        calll   *vector_handlers(%si)
        cli
        decw    interrupt_depth
        jne     2f
        movw    interrupt_saved_ss, %ss
        movl    interrupt_saved_esp, %esp
2:      popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        addw    $2, %sp
        iret

# INT 24h, DOS's critical error: answer Fail (AL = 3, DOS 3.1 and later),
# so that the call fails with an error code and the program goes on.
        .globl  critical_error_entry
critical_error_entry:
        movb    $3, %al
        iret

        .bss
        .p2align 2
interrupt_saved_esp:
        .long   0
interrupt_depth:
        .word   0
interrupt_saved_ss:
        .word   0

        .section .note.GNU-stack, "", @progbits
