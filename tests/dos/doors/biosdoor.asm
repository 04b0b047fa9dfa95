; BIOSDOOR.COM: a door that talks through the BIOS serial functions only. It greets the caller
; by the name in DORINFO1.DEF, echoes one key and ends with the ERRORLEVEL its command tail gives.
%include "door.inc"

main:
        call    parse_level
        mov     ax, 00E3h               ; 9600 8N1, as a BIOS door sets its port
        xor     dx, dx
        int     14h
        call    read_name
        jc      .noinfo
        mov     si, hello
        call    put_text
        mov     si, name
        call    put_text
        mov     si, ask
        call    put_text
        mov     ah, 02h
        xor     dx, dx
        int     14h
        mov     [key], al
        mov     si, pressed
        call    put_text
        mov     si, key
        call    put_text
        mov     si, bye
        call    put_text
        jmp     leave
.noinfo:
        mov     si, noinfo
        call    put_text
        mov     byte [level], 99
        jmp     leave

hello   db      'BIOS door: hello, ', 0
ask     db      '!', 13, 10, 'Press a key: ', 0
pressed db      13, 10, 'You pressed ', 0
key     db      0, 0
bye     db      '. Goodbye.', 13, 10, 0
noinfo  db      'BIOS door: no DORINFO1.DEF', 13, 10, 0
