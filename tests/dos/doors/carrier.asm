; CARRIER.COM: a door that watches carrier: it echoes what the caller types until the carrier
; drops, then ends with ERRORLEVEL 7 (or the level its command tail gives).
%define NO_GREETING
%include "door.inc"

main:
        call    parse_level
        cmp     byte [level], 0
        jne     .init
        mov     byte [level], 7
.init:  mov     ah, 04h
        xor     dx, dx
        int     14h
        mov     si, waiting
        call    put_text
.watch: mov     ah, 03h
        xor     dx, dx
        int     14h
        test    al, 80h
        jz      .lost
        test    ah, 01h
        jz      .idle
        mov     ah, 02h
        xor     dx, dx
        int     14h
        call    put_char
        jmp     .watch
.idle:  hlt
        jmp     .watch
.lost:  jmp     leave

waiting db      'Carrier door: type, then hang up.', 13, 10, 0
