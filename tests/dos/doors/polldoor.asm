; POLLDOOR.COM: a door that drives the UART at 3F8h by polling it, with no interrupt handler
; and no call to interrupt 14h: it greets the caller, echoes one key and ends with
; ERRORLEVEL 4.
%define UART_PUT_TEXT
%include "door.inc"

get_key:
        mov     dx, UART+5
.poll:  in      al, dx
        test    al, 1
        jz      .poll
        mov     dx, UART
        in      al, dx
        ret

main:
        mov     byte [level], 4
        call    read_name
        call    greet_and_echo
        jmp     leave

hello   db      'Polling door: hello, ', 0
