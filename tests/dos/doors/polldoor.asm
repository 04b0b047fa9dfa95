; POLLDOOR.COM: a door that drives the UART at 3F8h by polling it, with no interrupt handler
; and no call to interrupt 14h: it greets the caller, echoes one key and ends with
; ERRORLEVEL 4.
%define OWN_PUT_TEXT
%include "door.inc"

UART    equ     3F8h

put_text:
        lodsb
        test    al, al
        jz      .done
        mov     ah, al
        mov     dx, UART+5
.wait:  in      al, dx
        test    al, 20h
        jz      .wait
        mov     al, ah
        mov     dx, UART
        out     dx, al
        jmp     put_text
.done:  ret

main:
        mov     byte [level], 4
        call    read_name
        mov     si, hello
        call    put_text
        mov     si, name
        call    put_text
        mov     si, ask
        call    put_text
        mov     dx, UART+5
.poll:  in      al, dx
        test    al, 1
        jz      .poll
        mov     dx, UART
        in      al, dx
        mov     [key], al
        mov     si, pressed
        call    put_text
        mov     si, key
        call    put_text
        mov     si, bye
        call    put_text
        jmp     leave

hello   db      'Polling door: hello, ', 0
ask     db      '!', 13, 10, 'Press a key: ', 0
pressed db      13, 10, 'You pressed ', 0
key     db      0, 0
bye     db      '. Goodbye.', 13, 10, 0
