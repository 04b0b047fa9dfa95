; UARTDOOR.COM: a door with its own interrupt-driven UART code, as many old doors have: it
; takes IRQ 4 itself, programs the UART at 3F8h, greets the caller, echoes one key received by
; its own interrupt handler and puts the vector back before it ends with ERRORLEVEL 9.
%define UART_PUT_TEXT
%include "door.inc"

isr:    push    ax
        push    dx
        mov     dx, UART+5
        in      al, dx
        test    al, 1
        jz      .out
        mov     dx, UART
        in      al, dx
        mov     [cs:got], al
        mov     byte [cs:have], 1
.out:   mov     dx, UART+2
        in      al, dx
        mov     al, 20h
        out     20h, al
        pop     dx
        pop     ax
        iret

; Halts until the interrupt handler has a key.
get_key:
        cmp     byte [have], 0
        jne     .key
        hlt
        jmp     get_key
.key:   mov     al, [got]
        ret

main:
        mov     byte [level], 9
        mov     ax, 350Ch
        int     21h
        mov     [old], bx
        mov     [old+2], es
        push    ds
        pop     es
        mov     dx, isr
        mov     ax, 250Ch
        int     21h
        mov     dx, UART+1
        mov     al, 1
        out     dx, al
        mov     dx, UART+4
        mov     al, 0Bh
        out     dx, al
        in      al, 21h
        and     al, 0EFh
        out     21h, al
        call    read_name
        call    greet_and_echo
        push    ds
        lds     dx, [old]
        mov     ax, 250Ch
        int     21h
        pop     ds
        jmp     leave

old     dd      0
got     db      0
have    db      0
hello   db      'UART door: hello, ', 0
