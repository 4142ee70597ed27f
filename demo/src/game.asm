; ---------------------------------------------------------------- a game
; Runs in page 0 with palette bank 0.

game:       call clearFG
            xra a
            call fillStars
            mvi b, 4
            mvi c, 9
            call putPlanet
            call drawHudLabels
            ; the ground
            mvi b, 0
            mvi c, GROUNDROW
            call cellAddr
            mvi e, 26
gm1:        mvi m, T_GROUND
            call nextCol
            dcr e
            jnz gm1
            ; no objects yet
            lxi h, plX
            mvi b, objEnd - plX
            xra a
gm2:        mov m, a
            inx h
            dcr b
            jnz gm2
            lxi h, listA
            shld shownBuf
            lxi h, listB
            shld nextBuf
            call newList
            ; a fresh game
            xra a
            sta score
            sta score + 1
            sta score + 2
            sta bonusStage
            sta flashT
            sta leave
            sta waveN
            sta wave
            lda startLives
            sta lives
            mvi a, 11
            sta plX
            lxi h, 600
            shld motherT
            call nextWave
            mvi a, 1
            sta inPlay
            sta hudDirty
            mvi a, 1
            call setTune
            mvi a, GS_READY
            sta gameState
            mvi a, 150
            sta stateT
            lxi d, readyText
            call printList

gameLoop:   call waitVbl
            call drawFrame
afterDraw:  call readInput
            call handleCoins
            call sfxTick
            call gameLogic
            call newList
            call drawObjects
            lda leave
            ora a
            jz gameLoop
            ; back to the title screen
            xra a
            sta inPlay
            lxi h, score
            lxi d, lastScore
            mvi b, 3
gl2:        mov a, m
            stax d
            inx h
            inx d
            dcr b
            jnz gl2
            mvi a, 0Fh
            sta sndA
            sta SOUNDA
            jmp toTitle

; ---------------------------------------------------------------- drawing
; Runs at the start of vertical blank: all the tile map changes of a frame
; happen here, before the picture is drawn again.
drawFrame:  lda flashT
            ora a
            mvi a, PLAYVID
            jz df1
            mvi a, FLASHVID
df1:        sta VIDEO
            lda scrollPos
            sta SCROLL
            call showList
            lda hudDirty
            ora a
            cnz drawHud
            jmp soundOut

drawObjects:
            lda gameState
            cpi GS_OVER
            rz
            call drawShip
            ; shots
            lxi h, shots
            mvi e, NSHOTS
do1:        mov a, m
            ora a
            cnz drawHalf
            call nextObj
            dcr e
            jnz do1
            ; bombs
            lxi h, bombs
            mvi e, NBOMBS
do2:        mov a, m
            ora a
            jz do3
            mvi d, T_BOMB
            call drawHalfD
do3:        call nextObj
            dcr e
            jnz do2
            ; enemies
            lxi h, enemies
            mvi e, NENEMIES
do4:        mov a, m
            ora a
            cnz drawEnemy
            call nextObj
            dcr e
            jnz do4
            jmp drawMother

; HL += OBJSIZE.
nextObj:    push b
            lxi b, OBJSIZE
            dad b
            pop b
            ret

; Draws the shot at HL; a shot moves in half tiles, so it has a tile for
; each half.
drawHalf:   mvi d, T_SHOT
drawHalfD:  push h
            push d
            inx h
            mov b, m            ; column
            inx h
            mov a, m            ; half-row
            ani 1
            add d
            mov d, a
            mov a, m
            ora a
            rar
            mov c, a            ; row
            call cellAddr
            mov a, d
            call plot
            pop d
            pop h
            ret

drawEnemy:  push h
            push d
            mov d, a            ; state
            inx h
            mov b, m
            inx h
            mov c, m
            inx h
            mov e, m            ; type
            inx h
            mov a, d
            cpi EN_BOOM
            jz de1
            lda frame
            rrc
            rrc
            rrc
            ani 1
            add e
            add e
            adi T_ENEMY
            jmp de2
de1:        mov a, m            ; timer 12-1: frames A6, A7, A8
            dcr a
            rrc
            rrc
            ani 03h
            mov e, a
            mvi a, T_BOOM + 2
            sub e
de2:        push psw
            call cellAddr
            pop psw
            call plot
            pop d
            pop h
            ret

drawShip:   lda gameState
            cpi GS_DYING
            jz ds3
            mvi d, T_SHIP
            lda plShield
            ora a
            jz ds1
            cpi 30
            jnc ds0
            lda frame           ; blink while the shield runs out
            ani 04h
            jz ds1
ds0:        mvi d, T_SHIELD
ds1:        lda plX
            mov b, a
            mvi c, SHIPROW
            call cellAddr
            mov a, d
            call plot           ; top left
            inx h
            adi 2
            call plot           ; bottom left
            call nextCol
            inr a
            call plot           ; bottom right
            dcx h
            dcr a
            dcr a
            call plot           ; top right
            ret
ds3:        lda stateT          ; burning for a second, then gone
            cpi 60
            rc
            rrc
            rrc
            ani 01h
            adi T_BOOM + 1
            mov d, a
            lda plX
            mov b, a
            mvi c, SHIPROW
            call cellAddr
            mov a, d
            call plot
            inx h
            call plot
            call nextCol
            call plot
            dcx h
            jmp plot

drawMother: lda mother
            ora a
            rz
            mvi d, T_MBOOM
            cpi EN_BOOM
            jz dm1
            lda frame
            ani 08h
            mvi d, T_MOTHER
            jz dm1
            mvi d, T_MOTHER + 3
dm1:        lda mother + 1
            mov b, a
            mvi c, MOTHROW
            mvi e, 3
dm2:        mov a, b
            cpi MAXCOL + 1      ; off screen (negative columns are large)
            jnc dm3
            call cellAddr
            mov a, d
            call plot
dm3:        inr b
            inr d
            dcr e
            jnz dm2
            ret

; ---------------------------------------------------------------- logic
gameLogic:  lda frame
            inr a
            sta frame
            lda scrollPos       ; the stars fall past: we fly up
            dcr a
            sta scrollPos
            lda flashT
            ora a
            jz lg1
            dcr a
            sta flashT
lg1:        lda gameState
            cpi GS_READY
            jz lgReady
            cpi GS_PLAY
            jz lgPlay
            cpi GS_DYING
            jz lgDying
            ; game over: wait, then leave
            lxi h, stateT
            dcr m
            rnz
            mvi a, 1
            sta leave
            ret

lgReady:    call updatePlayer
            call updateShots
            lxi h, stateT
            dcr m
            rnz
            lxi d, clearReady
            call printList
            mvi a, GS_PLAY
            sta gameState
            ret

lgPlay:     call updatePlayer
            call updateShots
            call updateEnemies
            call updateBombs
            call updateMother
            call spawn
            call collide
            jmp checkWave

lgDying:    call updateShots
            call updateEnemies
            call updateBombs
            call updateMother
            lxi h, stateT
            dcr m
            rnz
            lda lives
            ora a
            jz gameOver
            ; the next ship, shielded for a moment
            mvi a, GS_PLAY
            sta gameState
            mvi a, 90
            sta plShield
            xra a
            sta plCool
            lxi h, bombs
            mvi b, NBOMBS * OBJSIZE
lgd1:       mov m, a
            inx h
            dcr b
            jnz lgd1
            ret

gameOver:   mvi a, GS_OVER
            sta gameState
            mvi a, 240
            sta stateT
            mvi a, 3
            call setTune
            call hideAll        ; objects stay off the screen from now on
            lxi d, overText
            call printList
            ; a new high score?
            lxi h, score
            lxi d, hiscore
            mvi c, 3
go1:        ldax d
            cmp m
            jc go2              ; hiscore < score
            rnz                 ; hiscore > score
            inx h
            inx d
            dcr c
            jnz go1
            ret
go2:        lxi h, score
            lxi d, hiscore
            mvi c, 3
go3:        mov a, m
            stax d
            inx h
            inx d
            dcr c
            jnz go3
            mvi a, 1
            sta hudDirty
            ret

; The ship: left and right step a column at once and then every third
; frame while held; fire launches a shot if one is free; shield holds for a
; while and then needs time to recover.
updatePlayer:
            lda held
            ani IN_LEFT
            jz up2
            lda pressed
            ani IN_LEFT
            jnz upL
            lxi h, plMoveT
            dcr m
            jnz up3
upL:        mvi a, 3
            sta plMoveT
            lda plX
            ora a
            jz up3
            dcr a
            sta plX
            jmp up3
up2:        lda held
            ani IN_RIGHT
            jz up3
            lda pressed
            ani IN_RIGHT
            jnz upR
            lxi h, plMoveT
            dcr m
            jnz up3
upR:        mvi a, 3
            sta plMoveT
            lda plX
            cpi MAXCOL - 1
            jnc up3
            inr a
            sta plX
up3:        lda pressed
            ani IN_FIRE
            cnz fire
            lda plShield
            ora a
            jz up4
            dcr a
            sta plShield
            rnz
            mvi a, 180
            sta plCool
            ret
up4:        lda plCool
            ora a
            jz up5
            dcr a
            sta plCool
            ret
up5:        lda pressed
            ani IN_SHIELD
            rz
            mvi a, 100
            sta plShield
            ret

fire:       lxi h, shots
            mvi b, NSHOTS
fi1:        mov a, m
            ora a
            jz fi2
            call nextObj
            dcr b
            jnz fi1
            ret
fi2:        mvi m, 1
            inx h
            lda plX             ; the nose is the left tile's last pixel column
            mov m, a
            inx h
            mvi m, SHIPROW * 2 - 1
            mvi a, 14
            sta sfxShot
            ret

; Shots climb half a tile a frame and vanish above the mothership's row.
updateShots:
            lxi h, shots
            mvi b, NSHOTS
us1:        mov a, m
            ora a
            jz us2
            inx h
            inx h
            dcr m
            mov a, m
            dcx h
            dcx h
            cpi MOTHROW * 2
            jnc us2
            mvi m, 0
us2:        call nextObj
            dcr b
            jnz us1
            ret

; Bombs fall half a tile every other frame and burst on the ground.
updateBombs:
            lda frame
            ani 1
            jnz ub3
            lxi h, bombs
            mvi b, NBOMBS
ub1:        mov a, m
            ora a
            jz ub2
            inx h
            inx h
            inr m
            mov a, m
            dcx h
            dcx h
            cpi GROUNDROW * 2
            jc ub2
            mvi m, 0
ub2:        call nextObj
            dcr b
            jnz ub1
ub3:        ; now and then a random enemy drops a bomb
            lxi h, bombT
            dcr m
            rnz
            call rand
            ani 1Fh
            adi 12
            mov b, a
            lda waveN           ; later waves bomb more often
            mov c, a
            mov a, b
            sub c
            jnc ub4
            mvi a, 4
ub4:        cpi 4
            jnc ub5
            mvi a, 4
ub5:        sta bombT
            call rand
            ani NENEMIES - 1
            add a
            add a
            add a
            mov e, a
            mvi d, 0
            lxi h, enemies
            dad d
            mov a, m
            cpi EN_ALIVE
            rnz
            inx h
            mov b, m            ; column
            inx h
            mov a, m            ; row
            cpi SHIPROW - 2
            rnc
            inr a
            add a
            mov c, a            ; half-row just below the enemy
            lxi h, bombs
            mvi e, NBOMBS
ub6:        mov a, m
            ora a
            jz ub7
            call nextObj
            dcr e
            jnz ub6
            ret
ub7:        mvi m, 1
            inx h
            mov m, b
            inx h
            mov m, c
            ret

; Enemies step every enemySpeed frames: sideways, bouncing off the edges and
; now and then turning toward the ship, and down every other step on
; average. Past the ground they come round again from the top.
updateEnemies:
            lxi h, enemies
            mvi b, NENEMIES
ue1:        push b
            push h
            mov a, m
            cpi EN_BOOM
            jz ueBoom
            cpi EN_ALIVE
            jnz ueNext
            lxi d, 4
            dad d
            dcr m               ; timer
            jnz ueNext
            lda enemySpeed
            mov m, a
            call rand
            mov c, a            ; C = random bits for this step
            pop h
            push h
            inx h
            mov b, m            ; column
            mov a, c
            ani 03h
            jnz ue3
            ; turn toward the ship
            lda plX
            cmp b
            mvi a, 1
            jnc ue2
            mvi a, 0FFh
ue2:        push h
            lxi d, 4
            dad d
            mov m, a
            pop h
ue3:        push h
            lxi d, 4
            dad d
            mov a, m            ; direction
            pop h
            add b
            cpi MAXCOL + 1
            jc ue4
            ; bounce
            push h
            lxi d, 4
            dad d
            mov a, m
            cma
            inr a
            mov m, a
            pop h
            mov a, b
ue4:        mov m, a            ; new column
            inx h
            mov a, c
            ani 04h
            jz ueNext
            inr m               ; one row down
            mov a, m
            cpi GROUNDROW
            jc ueNext
            mvi m, TOPROW
            jmp ueNext
ueBoom:     lxi d, 4
            dad d
            dcr m
            jnz ueNext
            pop h
            push h
            mvi m, EN_FREE
ueNext:     pop h
            pop b
            call nextObj
            dcr b
            jnz ue1
            ret

; A new enemy every so often while the wave has some left.
spawn:      lxi h, spawnT
            dcr m
            rnz
            mvi m, 40
            lda waveLeft
            ora a
            rz
            lxi h, enemies
            mvi b, NENEMIES
sp1:        mov a, m
            ora a
            jz sp2
            call nextObj
            dcr b
            jnz sp1
            ret
sp2:        lda waveLeft
            dcr a
            sta waveLeft
            mvi m, EN_ALIVE
            xchg                ; rand keeps DE but not HL
            call rand
            ani 0Fh
            mov b, a
            call rand
            ani 07h
            add b
            inr a               ; column 1-23
            xchg
            inx h
            mov m, a
            inx h
            mvi m, TOPROW
            inx h
            xchg
            call rand
            xchg
            ani 03h
            cpi 3
            jc sp3
            mvi a, 0
sp3:        mov m, a            ; type 0-2
            inx h
            lda enemySpeed
            mov m, a            ; timer
            inx h
            xchg
            call rand
            xchg
            ani 01h
            mvi a, 1
            jz sp4
            mvi a, 0FFh
sp4:        mov m, a            ; direction
            ret

; A mothership crosses the top now and then, announced by its tune.
updateMother:
            lda mother
            ora a
            jnz um2
            lhld motherT
            dcx h
            shld motherT
            mov a, h
            ora l
            rnz
            lxi h, 1200
            shld motherT
            call rand
            ani 01h
            mvi b, 0FDh         ; from the left, starting off screen
            mvi c, 1
            jz um1
            mvi b, MAXCOL + 1   ; from the right
            mvi c, 0FFh
um1:        lxi h, mother
            mvi m, EN_ALIVE
            inx h
            mov m, b
            inx h
            mov m, c
            inx h
            mvi m, 4
            mvi a, 2
            jmp setTune
um2:        lxi h, mother + 3
            dcr m
            rnz
            cpi EN_BOOM
            jz um4
            mvi m, 4
            lda mother + 2
            mov b, a
            lda mother + 1
            add b
            sta mother + 1
            cpi MAXCOL + 1      ; gone off the right edge,
            jz um3
            cpi 0FCh            ; or off the left one?
            rnz
um3:        xra a
            sta mother
            jmp setTune
um4:        xra a
            sta mother
            ret

; Every collision of the frame.
collide:    ; shots against enemies and the mothership
            lxi h, shots
            mvi b, NSHOTS
co1:        mov a, m
            ora a
            jz co9
            push b
            push h
            inx h
            mov d, m            ; shot column
            inx h
            mov a, m
            ora a
            rar
            mov e, a            ; shot row
            cpi MOTHROW
            jnz co1a
            call hitMother      ; carry set when it hit
            jnc co1a
            pop h               ; the shot is spent
            push h
            mvi m, 0
            jmp co8
co1a:       lxi h, enemies
            mvi b, NENEMIES
co2:        mov a, m
            cpi EN_ALIVE
            jnz co4
            push h
            inx h
            mov a, m
            cmp d
            jnz co3
            inx h
            mov a, e            ; hit when the shot is in the enemy's tile or the one below
            sub m
            cpi 2
            jnc co3
            pop h
            call killEnemy
            pop h
            push h
            mvi m, 0            ; the shot is spent
            jmp co8
co3:        pop h
co4:        call nextObj
            dcr b
            jnz co2
co8:        pop h
            pop b
co9:        call nextObj
            dcr b
            jnz co1

            lda gameState
            cpi GS_PLAY
            rnz
            ; enemies against the ship
            lxi h, enemies
            mvi b, NENEMIES
cp1:        mov a, m
            cpi EN_ALIVE
            jnz cp2
            push h
            inx h
            mov d, m
            inx h
            mov e, m
            call nearShip
            pop h
            jnc cp2
            lda plShield        ; rammed into the shield: that scores
            ora a
            cnz killEnemy
            call breakEnemy     ; it breaks up either way
            call shipHit
cp2:        call nextObj
            dcr b
            jnz cp1
            ; bombs against the ship
            lxi h, bombs
            mvi b, NBOMBS
cb1:        mov a, m
            ora a
            jz cb2
            push h
            inx h
            mov d, m
            inx h
            mov a, m
            ora a
            rar
            mov e, a
            call nearShip
            pop h
            jnc cb2
            mvi m, 0
            call shipHit
cb2:        call nextObj
            dcr b
            jnz cb1
            ret

; Carry set when column D, row E is inside the ship.
nearShip:   mov a, e
            cpi SHIPROW
            cmc
            rnc
            cpi SHIPROW + 2
            rnc
            lda plX
            mov c, a
            mov a, d
            sub c
            cpi 2
            ret

; The ship is hit, unless its shield is up.
shipHit:    lda gameState
            cpi GS_PLAY
            rnz
            lda plShield
            ora a
            rnz
            push h
            lxi h, lives
            dcr m
            mvi a, 1
            sta hudDirty
            mvi a, GS_DYING
            sta gameState
            mvi a, 120
            sta stateT
            mvi a, 8
            sta flashT
            mvi a, 60
            sta sfxDie
            xra a
            sta plShield
            pop h
            ret

; The shot at column D hit the mothership's row: carry set when it hit.
hitMother:  lda mother
            cpi EN_ALIVE
            stc
            cmc
            rnz
            lda mother + 1
            mov c, a
            mov a, d
            sub c
            cpi 3
            rnc
            ; hit: 100, 200 or 300 points
            mvi a, EN_BOOM
            sta mother
            mvi a, 30
            sta mother + 3
            mvi a, 20
            sta sfxBoom
            call rand
            ani 03h
            jnz hm1
            inr a
hm1:        mov d, a
            mvi e, 0
            call addScore
            xra a
            call setTune
            stc
            ret

; The enemy at HL breaks up. Keeps every register but A.
breakEnemy: push h
            mvi m, EN_BOOM
            inx h
            inx h
            inx h
            inx h
            mvi m, EXPLODE
            pop h
            ret

; The enemy at HL breaks up and scores. Keeps BC, DE, HL.
killEnemy:  push b
            push d
            push h
            mvi m, EN_BOOM
            inx h
            inx h
            inx h
            mov a, m            ; type
            inx h
            mvi m, EXPLODE
            mov e, a
            mvi d, 0
            lxi h, points
            dad d
            mov e, m
            mvi d, 0
            call addScore
            mvi a, 12
            sta sfxBoom
            pop h
            pop d
            pop b
            ret

; score += DE (BCD: D hundreds, E units), then bonus ships.
addScore:   lxi h, score + 2
            mov a, m
            add e
            daa
            mov m, a
            dcx h
            mov a, m
            adc d
            daa
            mov m, a
            dcx h
            mov a, m
            aci 0
            daa
            mov m, a
            mvi a, 1
            sta hudDirty
            ; bonus ship when the score reaches the next threshold
            lda bonusStage
            cpi 2
            rnc
            lxi d, bonusA
            ora a
            jz as1
            lxi d, bonusB
as1:        lxi h, score
            mvi c, 3
as2:        ldax d
            cmp m
            jc as3              ; threshold < score
            rnz                 ; threshold > score
            inx h
            inx d
            dcr c
            jnz as2
as3:        lxi h, bonusStage
            inr m
            lda lives
            cpi 9
            rnc
            inr a
            sta lives
            ret

; Next wave when this one is used up and its last enemy is gone.
checkWave:  lda waveLeft
            ora a
            rnz
            lxi h, enemies
            mvi b, NENEMIES
cw1:        mov a, m
            ora a
            rnz
            call nextObj
            dcr b
            jnz cw1
nextWave:   lda wave
            adi 1
            daa
            sta wave
            lda waveN
            inr a
            sta waveN
            mov b, a
            add a
            adi 6
            cpi 20
            jc nw1
            mvi a, 20
nw1:        sta waveLeft        ; 8, 10, ... 20 enemies
            mvi a, 14           ; steps get quicker, down to every 4th frame
            sub b
            cpi 4
            jnc nw2
            mvi a, 4
nw2:        sta enemySpeed
            mvi a, 60
            sta spawnT
            sta bombT
            mvi a, 1
            sta hudDirty
            ret
