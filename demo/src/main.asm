; ================================================================ QUELBAR demo
; An original little shooting game for the board, so that the cabinet has
; something to run out of the box. Build: asm85 --base 0 --size 16384.
;
; How the two video pages are used. The processor reaches only the selected
; page, and the selected page is also the one on screen, so the program
; cannot draw into a hidden page. Instead each page is a whole screen of its
; own: page 1 is the title screen (palette bank 1), page 0 is the play
; screen (palette bank 0, flashing to bank 1 when the ship is hit), and the
; program flips between them when a game starts or ends. Because the stack
; and the work RAM live in the selected page too, a flip happens only at the
; top level (no call in progress): the block of shared variables is copied
; across by a loop that uses registers only, then the stack pointer is set
; afresh in the new page.
;
; Each frame the program waits for vertical blank, redraws what moved
; (erase last frame's objects, draw this frame's), writes the scroll and
; sound registers, then runs the game logic while the picture is drawn.

            include "hw.asm"
            include "vars.asm"

            org 0
reset:      di
            mvi a, PLAYVID
            sta VIDEO
            jmp boot

            org 40h
boot:       ; Clear both pages by hand: the stack is in them, so no calls yet.
            mvi a, TITLEVID
            sta VIDEO
            lxi h, 4000h
            lxi b, 4096
bt1:        mvi m, 0
            inx h
            dcx b
            mov a, b
            ora c
            jnz bt1
            mvi a, PLAYVID
            sta VIDEO
            lxi h, 4000h
            lxi b, 4096
bt2:        mvi m, 0
            inx h
            dcx b
            mov a, b
            ora c
            jnz bt2
            lxi sp, 5000h

            ; Sound at rest: both tones stopped, no tune, envelopes off.
            mvi a, 0Fh
            sta sndA
            sta SOUNDA
            sta sndB
            sta SOUNDB

            lxi h, 0ACE1h
            shld seed
            call readSwitches
            jmp toTitle

; ---------------------------------------------------------------- settings
; Reads the switches once at start: lives (bits 0-1: 3 + value), bonus
; ships (bits 2-3: at (3 + value) thousand and ten times that) and coinage
; (bit 4: two coins a credit). The switches are 0 when ON, and bit 7 is
; the blanking signal, not a switch.
readSwitches:
            lda SWITCH
            mov b, a
            ani 03h
            adi 3
            sta startLives
            mov a, b
            ani 10h
            mvi a, 1
            jz rs1
            mvi a, 2
rs1:        sta coinage
            mov a, b
            rrc
            rrc
            ani 03h
            adi 3               ; 3-6
            mov c, a
            ; first bonus: 00 n0 00, second: 0n 00 00 (BCD)
            rlc
            rlc
            rlc
            rlc
            sta bonusA + 1
            xra a
            sta bonusA
            sta bonusA + 2
            sta bonusB + 1
            sta bonusB + 2
            mov a, c
            sta bonusB
            ret

; ---------------------------------------------------------------- page flips
; Both are jumped to, never called: they copy the shared block 340h-3FFh to
; the other page one byte at a time, switching pages between the read and
; the write, and start afresh on the new page's stack.

toTitle:    lxi h, 4340h
            mvi e, 0C0h
tt1:        mov d, m
            mvi a, TITLEVID
            sta VIDEO
            mov m, d
            mvi a, PLAYVID
            sta VIDEO
            inx h
            dcr e
            jnz tt1
            mvi a, TITLEVID
            sta VIDEO
            lxi sp, 5000h
            jmp title

toPlay:     lxi h, 4340h
            mvi e, 0C0h
tp1:        mov d, m
            mvi a, PLAYVID
            sta VIDEO
            mov m, d
            mvi a, TITLEVID
            sta VIDEO
            inx h
            dcr e
            jnz tp1
            mvi a, PLAYVID
            sta VIDEO
            lxi sp, 5000h
            jmp game

            include "video.asm"
            include "input.asm"
            include "sound.asm"
            include "title.asm"
            include "game.asm"
            include "data.asm"
