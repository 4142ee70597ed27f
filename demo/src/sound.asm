; ---------------------------------------------------------------- sound
; Register A: bits 3-0 second tone (15 = stopped), 4-5 its modulator, bit 6
; noise (1 = sounding), bit 7 the second tone's envelope (1 = on).
; Register B: bits 3-0 first tone (15 = stopped), bit 4 glide, bit 5 filter,
; bits 7-6 the tune: 1 game start, 2 mothership, 3 game over, 0 none.

; Selects tune A (0-3), keeping the rest of register B.
setTune:    rrc
            rrc
            ani 0C0h
            mov b, a
            lda sndB
            ani 3Fh
            ora b
            sta sndB
            sta SOUNDB
            ret

; Counts the effect timers down; once a frame.
sfxTick:    lxi h, sfxShot
            mvi b, 4
st1:        mov a, m
            ora a
            jz st2
            dcr m
st2:        inx h
            dcr b
            jnz st1
            ret

; Works out both registers from the effect timers and writes them.
soundOut:   mvi b, 0Fh          ; register A: second tone stopped
            lda sfxShot
            ora a
            jz so1
            ; a falling "pew": the tone preset climbs as the timer runs out
            rar
            ani 07h
            adi 2
            mov b, a
            lda sfxShot
            cpi 8
            jc so1
            mov a, b
            ori 80h
            mov b, a
so1:        lda sfxCoin
            ora a
            jz so2
            mvi a, 0A3h         ; short bright blip
            mov b, a
so2:        lda sfxBoom
            mov c, a
            lda sfxDie
            ora c
            jz so3
            mov a, b
            ori 40h
            mov b, a
            lda sfxDie
            ora a
            jz so3
            mov a, b
            ori 30h             ; the slow modulator shakes the tone
            mov b, a
so3:        mov a, b
            sta sndA
            sta SOUNDA
            ; register B: a gliding hum while the shield is up
            lda gameState
            cpi GS_OVER
            mvi b, 0Fh
            jz so4
            lda plShield
            ora a
            jz so4
            mvi b, 33h          ; glide, filter, low preset
so4:        lda sndB
            ani 0C0h
            ora b
            sta sndB
            sta SOUNDB
            ret
