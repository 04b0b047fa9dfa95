; FOSSDOOR.COM: a door that needs a FOSSIL driver: it checks for one, sends its text in blocks
; (function 19h), greets the caller by the name in DORINFO1.DEF, echoes one key and ends with the
; ERRORLEVEL its command tail gives (255 without a FOSSIL).
%define OWN_PUT_TEXT
%include "door.inc"

; Sends the zero-ended text at SI as one block.
put_text:
        mov     di, si
        xor     cx, cx
.len:   cmp     byte [di], 0
        je      .send
        inc     di
        inc     cx
        jmp     .len
.send:  push    ds
        pop     es
        mov     di, si
        mov     ah, 19h
        xor     dx, dx
        int     14h
        ret

; Peeks until a key is there, halting meanwhile, then takes it.
get_key:
        mov     ah, 0Ch
        xor     dx, dx
        int     14h
        cmp     ax, 0FFFFh
        jne     .take
        hlt
        jmp     get_key
.take:  mov     ah, 02h
        xor     dx, dx
        int     14h
        ret

main:
        call    parse_level
        mov     ah, 04h
        xor     dx, dx
        int     14h
        cmp     ax, 1954h
        je      .fossil
        mov     byte [level], 255
        jmp     leave
.fossil:
        call    read_name
        call    greet_and_echo
        mov     ah, 05h
        xor     dx, dx
        int     14h
        jmp     leave

hello   db      'FOSSIL door: hello, ', 0
