; TRWAIT.COM: waits three timer ticks (about 165 ms), so the emulator's serial line has sent its
; last bytes before the emulator ends.
        cpu     8086
        bits    16
        org     100h

TICKS   equ     3

        mov     ax, 40h
        mov     es, ax
        mov     bx, [es:6Ch]
.wait:  sti
        hlt
        mov     ax, [es:6Ch]
        sub     ax, bx
        cmp     ax, TICKS
        jb      .wait
        mov     ax, 4C00h
        int     21h
