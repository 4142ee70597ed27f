; ---------------------------------------------------------------- title screen
; Runs in page 1 with palette bank 1. The background haze scrolls; a coin
; adds a credit; start with a credit begins a game in page 0.

title:      call clearFG
            mvi a, 1
            call fillStars
            mvi b, 21
            mvi c, 15
            call putPlanet
            call drawHudLabels
            call drawHud
            lxi d, titleTexts
            call printList
            ; title bars above and below the name
            mvi b, 5
            mvi c, 5
            call cellAddr
            mvi e, 16
ti1:        mvi m, T_BAR
            inx h
            inx h
            mvi m, T_BAR
            dcx h
            dcx h
            call nextCol
            dcr e
            jnz ti1
            ; the score table's pictures
            lxi d, tableArt
ti2:        ldax d
            cpi 0FFh
            jz ti3
            mov b, a
            inx d
            ldax d
            mov c, a
            inx d
            call cellAddr
            ldax d
            inx d
            mov m, a
            jmp ti2
ti3:        ; the switches' settings
            lda coinage
            dcr a
            lxi d, oneCoinText
            jz ti4
            lxi d, twoCoinText
ti4:        call printList
            lda bonusA + 1      ; thousands of the first bonus ship
            rrc
            rrc
            rrc
            rrc
            ani 0Fh
            inr a               ; digit d is tile d + 1
            mov d, a
            mvi b, 13
            mvi c, 26
            call cellAddr
            mov m, d
            mvi b, 18
            call cellAddr
            mov m, d

titleLoop:  call waitVbl
            mvi a, TITLEVID
            sta VIDEO
            lda scrollPos
            sta SCROLL
            lda hudDirty
            ora a
            cnz drawHud
            call soundOut
            ; "INSERT COIN" or "PRESS START", blinking
            lda frame
            ani 20h
            lxi d, blankPrompt
            jz tl2
            lda credits
            ora a
            lxi d, coinPrompt
            jz tl2
            lxi d, startPrompt
tl2:        call printList

            ; logic
            call readInput
            call handleCoins
            call sfxTick
            lda frame
            inr a
            sta frame
            ani 01h
            jnz tl3
            lda scrollPos
            inr a               ; the haze drifts up
            sta scrollPos
tl3:        lda credits
            ora a
            jz titleLoop
            lda pressed
            ani IN_START
            jz titleLoop
            lda credits
            dcr a
            sta credits
            mvi a, 1
            sta hudDirty
            jmp toPlay
