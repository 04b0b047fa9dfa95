; TRFOSSIL.COM: Trevanti's resident FOSSIL driver for DOS doors run under the emulator.
;
; It serves interrupt 14h (the BIOS functions 00h-03h and the FOSSIL functions doors use) for
; COM1 on the emulated UART at 3F8h, whatever port number the door passes: under trdos there is
; one line, the node's caller. Bytes are received by IRQ 4 into a ring buffer, so a door waiting
; for a key halts the processor instead of polling. Carrier (DCD) is reported from DSR, which
; the emulator's null-modem link holds up while the caller's connection stands.
;
; Build: nasm -f bin -o TRFOSSIL.COM trfossil.asm

        cpu     8086
        bits    16
        org     100h

UART    equ     3F8h
RBR     equ     UART+0
THR     equ     UART+0
DLL     equ     UART+0
IER     equ     UART+1
DLM     equ     UART+1
FCR     equ     UART+2
IIR     equ     UART+2
LCR     equ     UART+3
MCR     equ     UART+4
LSR     equ     UART+5
MSR     equ     UART+6

LSR_DR   equ    01h             ; a byte waits in the receiver
LSR_THRE equ    20h             ; the transmitter takes a byte
LSR_TEMT equ    40h             ; the transmitter is idle
MSR_DSR  equ    20h
MCR_DTR  equ    01h
MCR_BASE equ    0Ah             ; RTS and OUT2 (OUT2 lets the UART's interrupt reach the PIC)

RXSIZE  equ     1024            ; a power of two: the ring's indexes are masked with RXSIZE-1
MAXFN   equ     1Bh

        jmp     install

; ---------------------------------------------------------------- resident part
old14   dd      0
old0c   dd      0
rxhead  dw      0               ; written by the interrupt handler only
rxtail  dw      0               ; written by the int 14h functions only
mcr     db      MCR_BASE | MCR_DTR
ready   db      0               ; the receive interrupt is on
ident   db      'Trevanti FOSSIL 2.02', 0

; Interrupt 0Ch (IRQ 4): move every waiting byte into the ring, then end the interrupt.
irq4:
        push    ax
        push    bx
        push    dx
        push    ds
        push    cs
        pop     ds
.next:  mov     dx, LSR
        in      al, dx
        test    al, LSR_DR
        jz      .done
        mov     dx, RBR
        in      al, dx
        mov     bx, [rxhead]
        mov     dx, bx
        inc     dx
        and     dx, RXSIZE-1
        cmp     dx, [rxtail]
        je      .next           ; ring full: the byte is lost, as on a real line
        mov     [rxbuf+bx], al
        mov     [rxhead], dx
        jmp     .next
.done:  mov     dx, IIR
        in      al, dx
        mov     al, 20h
        out     20h, al
        pop     ds
        pop     dx
        pop     bx
        pop     ax
        iret

; Line status in AH, modem status in AL (bit 7 carrier from DSR, bit 3 set as FOSSIL asks).
status:
        push    bx
        push    dx
        mov     dx, MSR
        in      al, dx
        and     al, 70h
        test    al, MSR_DSR
        jz      .nocd
        or      al, 80h
.nocd:  or      al, 08h
        mov     bl, al
        mov     dx, LSR
        in      al, dx
        and     al, LSR_THRE | LSR_TEMT ; our ring, not the UART, says whether data is ready
        mov     ah, al
        mov     dx, [cs:rxtail]
        cmp     dx, [cs:rxhead]
        je      .empty
        or      ah, LSR_DR
.empty: mov     al, bl
        pop     dx
        pop     bx
        ret

; Sends AL, waiting for the transmitter.
send:
        push    dx
        push    ax
        mov     dx, LSR
.wait:  in      al, dx
        test    al, LSR_THRE
        jz      .wait
        pop     ax
        mov     dx, THR
        out     dx, al
        pop     dx
        ret

; Takes the next byte of the ring into AL, halting until one arrives.
receive:
        push    bx
.wait:  cli
        mov     bx, [cs:rxtail]
        cmp     bx, [cs:rxhead]
        jne     .got
        sti
        hlt
        jmp     .wait
.got:   sti
        mov     al, [cs:rxbuf+bx]
        inc     bx
        and     bx, RXSIZE-1
        mov     [cs:rxtail], bx
        pop     bx
        ret

setmcr:
        push    dx
        mov     dx, MCR
        mov     al, [cs:mcr]
        out     dx, al
        pop     dx
        ret

; Programs the UART once, at installation: 115200 8N1, the FIFOs on and cleared.
uart_setup:
        mov     dx, LCR
        mov     al, 83h
        out     dx, al
        mov     dx, DLL
        mov     al, 1
        out     dx, al
        mov     dx, DLM
        xor     al, al
        out     dx, al
        mov     dx, LCR
        mov     al, 03h
        out     dx, al
        mov     dx, FCR
        mov     al, 07h
        out     dx, al
        jmp     setmcr

; Lets the receive interrupt through and raises DTR, at a door's first call. Until then the
; UART is the door's alone, so a door that polls it itself gets every byte. A door's own
; initialisation comes here too: the rate and framing stay the link's, and nothing queued
; either way is thrown away.
uart_ready:
        mov     byte [cs:ready], 1
        push    ax
        push    dx
        mov     dx, IER
        mov     al, 01h
        out     dx, al
        or      byte [cs:mcr], MCR_DTR
        call    setmcr
        in      al, 21h
        and     al, 0EFh
        out     21h, al
        pop     dx
        pop     ax
        ret

; Interrupt 14h: AH is the function; DX (the port) is not looked at. Not re-entered: nothing
; resident calls it, and the receive interrupt does not.
int14:
        sti
        cld
        cmp     byte [cs:ready], 0
        jne     .dispatch
        call    uart_ready
.dispatch:
        cmp     ah, MAXFN
        ja      .unknown
        push    bx
        mov     bl, ah
        xor     bh, bh
        shl     bx, 1
        mov     bx, [cs:functions+bx]
        mov     [cs:target], bx
        pop     bx
        jmp     word [cs:target]
.unknown:
        iret

target  dw      0

functions:
        dw      fn_init, fn_send, fn_receive, fn_status, fn_fossil_init, fn_deinit, fn_dtr
        dw      fn_timer, fn_flush, fn_purge_out, fn_purge_in, fn_send_nowait, fn_peek
        dw      fn_kbd_nowait, fn_kbd_wait, fn_flow, fn_ctrlck, fn_none, fn_none, fn_none
        dw      fn_watchdog, fn_bios_char, fn_timer_chain, fn_none, fn_read_block
        dw      fn_write_block, fn_none, fn_info

fn_init:                        ; 00h: baud and framing are the link's; the status comes back
        call    uart_ready
        call    status
        iret

fn_send:                        ; 01h: the port status comes back in AX
        call    send
        call    status
        iret

fn_receive:                     ; 02h: the byte in AL, AH 0
        call    receive
        xor     ah, ah
        iret

fn_status:                      ; 03h
        call    status
        iret

fn_fossil_init:                 ; 04h
        call    uart_ready
        mov     ax, 1954h
        mov     bx, 0500h | MAXFN
        iret

fn_deinit:                      ; 05h: DTR stays as it is
fn_flow:                        ; 0Fh: the link has no flow control of its own
fn_watchdog:                    ; 14h
fn_none:
        iret

fn_dtr:                         ; 06h: AL 0 drops DTR, 1 raises it
        and     byte [cs:mcr], ~MCR_DTR
        test    al, al
        jz      .set
        or      byte [cs:mcr], MCR_DTR
.set:   push    ax
        call    setmcr
        pop     ax
        iret

fn_timer:                       ; 07h: the tick interrupt, ticks a second, ms a tick
        mov     al, 1Ch
        mov     ah, 18
        mov     dx, 55
        iret

fn_flush:                       ; 08h: wait until everything is sent
        push    ax
        push    dx
        mov     dx, LSR
.wait:  in      al, dx
        test    al, LSR_TEMT
        jz      .wait
        pop     dx
        pop     ax
        iret

fn_purge_out:                   ; 09h: nothing is queued beyond the UART
        iret

fn_purge_in:                    ; 0Ah
        push    ax
        cli
        mov     ax, [cs:rxhead]
        mov     [cs:rxtail], ax
        sti
        pop     ax
        iret

fn_send_nowait:                 ; 0Bh: AX 1 when sent, 0 when the transmitter was busy
        push    dx
        push    ax
        mov     dx, LSR
        in      al, dx
        test    al, LSR_THRE
        pop     ax
        jz      .busy
        mov     dx, THR
        out     dx, al
        mov     ax, 1
        pop     dx
        iret
.busy:  xor     ax, ax
        pop     dx
        iret

fn_peek:                        ; 0Ch: the next byte without taking it, or FFFFh
        push    bx
        mov     bx, [cs:rxtail]
        cmp     bx, [cs:rxhead]
        je      .none
        mov     al, [cs:rxbuf+bx]
        xor     ah, ah
        pop     bx
        iret
.none:  mov     ax, 0FFFFh
        pop     bx
        iret

fn_kbd_nowait:                  ; 0Dh: the emulator's keyboard is nobody's
        mov     ax, 0FFFFh
        iret

fn_kbd_wait:                    ; 0Eh
        xor     ah, ah
        int     16h
        iret

fn_ctrlck:                      ; 10h: no ^C/^K watch
        xor     ax, ax
        iret

fn_bios_char:                   ; 15h: write AL on the emulator's screen
        push    ax
        push    bx
        mov     ah, 0Eh
        xor     bx, bx
        int     10h
        pop     bx
        pop     ax
        iret

fn_timer_chain:                 ; 16h: not offered
        mov     ax, 0FFFFh
        iret

fn_read_block:                  ; 18h: up to CX bytes into ES:DI without waiting, count in AX
        push    bx
        push    cx
        push    di
        xor     ax, ax
.next:  jcxz    .done
        mov     bx, [cs:rxtail]
        cmp     bx, [cs:rxhead]
        je      .done
        push    ax
        mov     al, [cs:rxbuf+bx]
        stosb
        pop     ax
        inc     bx
        and     bx, RXSIZE-1
        mov     [cs:rxtail], bx
        inc     ax
        dec     cx
        jmp     .next
.done:  pop     di
        pop     cx
        pop     bx
        iret

fn_write_block:                 ; 19h: CX bytes from ES:DI, all sent, count in AX
        push    cx
        push    si
        push    ds
        push    es
        pop     ds
        mov     si, di
        mov     ax, cx
        push    ax
.next:  jcxz    .done
        lodsb
        call    send
        dec     cx
        jmp     .next
.done:  pop     ax
        pop     ds
        pop     si
        pop     cx
        iret

fn_info:                        ; 1Bh: the driver information block into ES:DI, at most CX bytes
        push    cx
        push    si
        push    di
        push    ds
        push    cs
        pop     ds
        mov     word [info_ident], ident
        mov     [info_ident+2], cs
        mov     si, info
        cmp     cx, info_size
        jbe     .copy
        mov     cx, info_size
.copy:  mov     ax, cx
        rep     movsb
        pop     ds
        pop     di
        pop     si
        pop     cx
        iret

info:   dw      info_size
        db      5, 1
info_ident:
        dd      0
        dw      RXSIZE, RXSIZE/2, 1, 1
        db      80, 25, 0FFh
info_size equ   $ - info

rxbuf:  times RXSIZE db 0
resident_end:

; ---------------------------------------------------------------- installation
install:
        mov     ah, 04h
        xor     dx, dx
        xor     bx, bx
        int     14h
        cmp     ax, 1954h
        jne     .load
        mov     dx, msg_loaded
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h
.load:  mov     ax, 3514h
        int     21h
        mov     [old14], bx
        mov     [old14+2], es
        mov     ax, 350Ch
        int     21h
        mov     [old0c], bx
        mov     [old0c+2], es
        mov     dx, irq4
        mov     ax, 250Ch
        int     21h
        mov     dx, int14
        mov     ax, 2514h
        int     21h
        call    uart_setup
        mov     dx, msg_ok
        mov     ah, 09h
        int     21h
        mov     es, [2Ch]               ; the environment copy is not needed resident
        mov     ah, 49h
        int     21h
        mov     dx, (resident_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

msg_ok      db  'Trevanti FOSSIL driver loaded on COM1', 13, 10, '$'
msg_loaded  db  'Trevanti FOSSIL driver already loaded', 13, 10, '$'
