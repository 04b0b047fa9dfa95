; BIOSDOOR.COM: a door that talks through the BIOS serial functions only. It greets the caller
; by the name in DORINFO1.DEF, echoes one key and ends with the ERRORLEVEL its command tail gives.
%include "door.inc"

get_key:
        mov     ah, 02h
        xor     dx, dx
        int     14h
        ret

main:
        call    parse_level
        mov     ax, 00E3h               ; 9600 8N1, as a BIOS door sets its port
        xor     dx, dx
        int     14h
        call    read_name
        jc      .noinfo
        call    greet_and_echo
        jmp     leave
.noinfo:
        mov     si, noinfo
        call    put_text
        mov     byte [level], 99
        jmp     leave

hello   db      'BIOS door: hello, ', 0
noinfo  db      'BIOS door: no DORINFO1.DEF', 13, 10, 0
