; ---------------------------------------------------------------- video helpers

; Waits for the start of vertical blank: first for the picture (bit 7 of the
; switch port 1), then for the blanking that follows it (bit 7 0), so each
; call returns once per frame.
waitVbl:    lda SWITCH
            ora a
            jp waitVbl
wv1:        lda SWITCH
            ora a
            jm wv1
            ret

; HL = foreground address of column B, row C (portrait). The monitor turns
; the board's raster a quarter clockwise, so a portrait row is a map column
; and portrait column 0 is the map's last row: address = (25 - B) * 32 + C.
; (25 - B) * 32 is (25 - B) turned right by three: the low three bits land
; in the top of L and the rest in the bottom of H. Keeps BC and DE.
cellAddr:   mvi a, MAXCOL
            sub b
            rrc
            rrc
            rrc
            mov h, a
            ani 0E0h
            ora c
            mov l, a
            mov a, h
            ani 03h
            ori HIGH FGMAP
            mov h, a
            ret

; HL = HL - 32: one column to the right on the portrait screen.
nextCol:    push psw
            mov a, l
            sui 32
            mov l, a
            jnc nc1
            dcr h
nc1:        pop psw
            ret

; Clears the foreground map.
clearFG:    lxi h, FGMAP
            lxi b, 832
cf1:        mvi m, 0
            inx h
            dcx b
            mov a, b
            ora c
            jnz cf1
            ret

; Fills the background map with random stars: A = 0 for the play screen,
; anything else for the title screen's colours and haze.
fillStars:  sta tmpKind
            lxi h, BGMAP
            lxi b, 832
fs1:        push h
            call rand
            pop h
            mov e, a
            cpi 14
            jnc fs3
            ani 03h
            inr a               ; star 1-4
            mov d, a
            lda tmpKind
            ora a
            mov a, d
            jz fs2
            adi B_TSTARS
fs2:        mov m, a
            jmp fs5
fs3:        lda tmpKind
            ora a
            jz fs4
            mov a, e
            cpi 220
            jc fs4
            ani 03h
            adi B_HAZE
            mov m, a
            jmp fs5
fs4:        mvi m, 0
fs5:        inx h
            dcx b
            mov a, b
            ora c
            jnz fs1
            ret

; Puts the 2x2 planet into the background map at column B, row C.
putPlanet:  call cellAddr
            mvi a, HIGH (BGMAP - FGMAP)
            add h
            mov h, a
            mvi m, B_PLANET
            inx h
            mvi m, B_PLANET + 2
            call nextCol
            mvi m, B_PLANET + 3
            dcx h
            mvi m, B_PLANET + 1
            ret

; A = tile code of the ASCII character in A (0 for anything not drawn).
glyph:      push h
            push d
            sui 20h
            jc gl1
            cpi 40h
            jnc gl1
            mov e, a
            mvi d, 0
            lxi h, asciiTab
            dad d
            mov a, m
            pop d
            pop h
            ret
gl1:        xra a
            pop d
            pop h
            ret

; Prints the zero-terminated text at DE from column B, row C, in the font
; whose base code is A (FONT_HUD or FONT_ACC). Returns DE past the text.
printAt:    push psw
            call cellAddr
            pop psw
            mov b, a
pa1:        ldax d
            inx d
            ora a
            rz
            call glyph
            ora a
            jz pa2
            add b
pa2:        mov m, a
            call nextCol
            jmp pa1

; Prints a list of texts: each is column, row, font, text, 0; the list
; ends with 0FFh.
printList:  ldax d
            cpi 0FFh
            rz
            mov b, a
            inx d
            ldax d
            mov c, a
            inx d
            ldax d
            inx d
            call printAt
            jmp printList

; Prints C BCD bytes from DE as 2C digits at HL (score-row font).
printBCD:   ldax d
            rrc
            rrc
            rrc
            rrc
            ani 0Fh
            inr a
            mov m, a
            call nextCol
            ldax d
            ani 0Fh
            inr a
            mov m, a
            call nextCol
            inx d
            dcr c
            jnz printBCD
            ret

; Prints A (0-99, binary) as two digits at column B, row C.
print2:     push psw
            call cellAddr
            pop psw
            mvi d, 0
p2a:        cpi 10
            jc p2b
            sui 10
            inr d
            jmp p2a
p2b:        mov e, a
            mov a, d
            inr a
            mov m, a
            call nextCol
            mov a, e
            inr a
            mov m, a
            ret

; Moving objects are drawn in two steps, so that the tile maps change only
; during vertical blank: the game logic lists this frame's tiles with plot
; (while the picture is being drawn), and showList, at the next blanking,
; clears the tiles shown so far and writes the listed ones. Each entry is
; the tile's address and its code.

; Adds tile A at HL to the list. Keeps every register.
plot:       push d
            push h
            xchg                ; DE = tile address
            lhld nextEnd
            xchg                ; DE = list end, HL = tile address
            shlx                ; the address...
            inx d
            inx d
            stax d              ; ...and the tile
            inx d
            xchg
            shld nextEnd
            lxi h, nextCount
            inr m
            pop h
            pop d
            ret

; Starts an empty list.
newList:    lhld nextBuf
            shld nextEnd
            xra a
            sta nextCount
            ret

; In blanking: clears the shown tiles, writes the listed ones, and keeps
; the list as the shown one.
showList:   lhld shownBuf
            xchg
            lda shownCount
            ora a
            jz sl2
            mov b, a
sl1:        lhlx
            mvi m, 0
            inx d
            inx d
            inx d
            dcr b
            jnz sl1
sl2:        lhld nextBuf
            xchg
            lda nextCount
            sta shownCount
            ora a
            jz sl4
            mov b, a
sl3:        lhlx
            inx d
            inx d
            ldax d
            mov m, a
            inx d
            dcr b
            jnz sl3
sl4:        lhld shownBuf       ; the buffers change places
            xchg
            lhld nextBuf
            shld shownBuf
            xchg
            shld nextBuf
            jmp newList

; Clears the shown tiles at once and forgets both lists.
hideAll:    call newList
            call showList
            jmp newList

; The score rows: labels, then the numbers.
drawHudLabels:
            lxi d, hudTexts
            jmp printList

drawHud:    xra a
            sta hudDirty
            mvi b, 1
            mvi c, 1
            call cellAddr
            lxi d, score
            mvi c, 3
            call printBCD
            mvi b, 10
            mvi c, 1
            call cellAddr
            lxi d, hiscore
            mvi c, 3
            call printBCD
            ; spare ships as icons, up to five
            mvi b, 20
            mvi c, 1
            call cellAddr
            lda lives
            dcr a
            jp dh0
            xra a
dh0:        mvi e, 5
dh1:        mvi m, 0
            ora a
            jz dh2
            mvi m, T_LIFE
            dcr a
dh2:        call nextCol
            dcr e
            jnz dh1
            lda credits
            mvi b, 3
            mvi c, 2
            call print2
            lda waveN
            mvi b, 14
            mvi c, 2
            call print2
            lda lives
            mvi b, 21
            mvi c, 2
            jmp print2

; A = a random byte. A 16-bit xorshift; keeps BC and DE.
rand:       lhld seed
            mov a, h
            rar
            mov a, l
            rar
            xra h
            mov h, a
            mov a, l
            rar
            mov a, h
            rar
            xra l
            mov l, a
            xra h
            mov h, a
            shld seed
            ret
