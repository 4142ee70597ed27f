; ---------------------------------------------------------------- controls

; Reads the control byte (active low) into held, and the controls that went
; down since last frame into pressed.
readInput:  lda INPUT
            cma
            mov b, a
            sta held
            lda prevIn
            cma
            ana b
            sta pressed
            mov a, b
            sta prevIn
            ret

; Counts a coin when the coin switch closes; coinage coins make a credit.
handleCoins:
            lda pressed
            ani IN_COIN
            rz
            mvi a, 8
            sta sfxCoin
            lda coins
            inr a
            mov b, a
            lda coinage
            cmp b
            jz hc1
            jc hc1
            mov a, b
            sta coins
            ret
hc1:        xra a
            sta coins
            lda credits
            cpi 9
            jnc hc2
            inr a
            sta credits
hc2:        mvi a, 1
            sta hudDirty
            ret
